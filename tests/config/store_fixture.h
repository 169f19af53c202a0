// A private settings store for each test: XDG_CONFIG_HOME points into a
// fresh temporary directory, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>

class StoreTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  std::string StoreDir() const { return Root + "/snowmere"; }
  std::string StoreFile() const { return Root + "/snowmere/registry.reg"; }
  // Writes the store file (creating its directory); returns false on error.
  void WriteStore(const std::string& Content) const;
  // The store file's content; "<missing>" when there is none.
  std::string ReadStore() const;
  // Names in the store directory (to find stray temporary files).
  std::string ListStoreDir() const;

  std::string Root;

private:
  std::string Saved;
  bool HadSaved = false;
};

// The first line and section every fresh store starts with.
extern const char kFreshStore[];
