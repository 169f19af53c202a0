// Units: everything placed in the world, their class tree, safe references
// to them, and the behaviour-mode interface that drives them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TEnv;
class TEnvUnit;
class TStopMode;

// Runtime class of a unit. A unit matches a class when its own class is that
// class or derives from it; every class query of the world goes through this.
struct TUnitClass {
  const char* Name;
  const TUnitClass* Parent;
  bool InheritsFrom(const TUnitClass& C) const {
    for (const TUnitClass* k = this; k; k = k->Parent)
      if (k == &C) return true;
    return false;
  }
};

// A non-owning reference to a unit that may outlive it. It carries the unit's
// serial number, which is never reused, so a released unit is never mistaken
// for a newer one at the same address. Dereference only after Env.Exists().
class TUnitRef {
public:
  TUnitRef() = default;
  TUnitRef(TEnvUnit* U);  // NOLINT: implicit on purpose, like a plain reference
  TEnvUnit* Get() const { return Unit; }
  std::uint64_t Serial() const { return SerialNo; }
  bool IsNil() const { return SerialNo == 0; }
  // Same unit (by identity, never by address alone).
  bool operator==(const TUnitRef& O) const { return SerialNo == O.SerialNo; }
  bool operator!=(const TUnitRef& O) const { return SerialNo != O.SerialNo; }
  // Refers to this live unit.
  bool Is(const TEnvUnit* U) const;

private:
  TEnvUnit* Unit = nullptr;
  std::uint64_t SerialNo = 0;
};

using TUnits = std::vector<TEnvUnit*>;

// The behaviour strategy that drives a unit.
class TMoveMode {
public:
  explicit TMoveMode(TEnvUnit* AOwner) : Owner(AOwner) {}
  virtual ~TMoveMode() = default;
  TMoveMode(const TMoveMode&) = delete;
  TMoveMode& operator=(const TMoveMode&) = delete;

  virtual void Act(double dt) = 0;

  TEnvUnit* const Owner;
  TUnitRef Goal;  // the unit being headed for; left out of obstacle avoidance
};

// Standing still: no turn, no move.
class TStopMode : public TMoveMode {
public:
  using TMoveMode::TMoveMode;
  void Act(double) override {}
};

class TEnvUnit {
public:
  static const TUnitClass ClassInfo;

  explicit TEnvUnit(TEnv* W);
  virtual ~TEnvUnit();
  TEnvUnit(const TEnvUnit&) = delete;
  TEnvUnit& operator=(const TEnvUnit&) = delete;

  const TUnitClass& ClassType() const { return *UnitClass; }
  bool IsA(const TUnitClass& C) const { return UnitClass->InheritsFrom(C); }
  std::uint64_t Serial() const { return SerialNo; }

  // Squared centre distance minus both squared radii; 0 with itself. Inline:
  // every neighbour, nearest, catch and flight test calls it.
  double SqrGap(const TEnvUnit* O) const {
    if (O == this) return 0;
    return ((X - O->X) * (X - O->X) + (Y - O->Y) * (Y - O->Y)) - O->Radius * O->Radius - Radius * Radius;
  }
  void MoveTo(double NewX, double NewY);
  void TurnTo(double Angle, double dt);
  void Move(double dt, double Speed, double Turn);
  void Seek(const TEnvUnit* O, double dt);
  void Flee(const TEnvUnit* O, double dt);
  bool IsSame(const void* P) const { return P == this; }
  virtual void Live(double dt);

  TEnv* Env;
  double X = 0;
  double Y = 0;
  double Radius = 0;
  double Heading = 0;
  double TurnRate = 0;
  double VelX = 0;
  double VelY = 0;
  double ViewRange = 0;
  double MaxSpeed = 0;
  std::unique_ptr<TStopMode> StopMode;
  TMoveMode* Mode = nullptr;  // not owned through this field

protected:
  const TUnitClass* UnitClass;  // set by each constructor to its own class

private:
  void TargetAngle(const TEnvUnit* O, double Extra, double dt);
  std::uint64_t SerialNo;
};

class TAnimal : public TEnvUnit {
public:
  static const TUnitClass ClassInfo;
  explicit TAnimal(TEnv* W);
};

// Class test: U is non-null and of class T or derived from it.
template <class T>
bool IsUnitOf(const TEnvUnit* U) {
  return U && U->IsA(T::ClassInfo);
}
template <class T>
T* UnitAs(TEnvUnit* U) {
  return IsUnitOf<T>(U) ? static_cast<T*>(U) : nullptr;
}

inline TUnitRef::TUnitRef(TEnvUnit* U) : Unit(U), SerialNo(U ? U->Serial() : 0) {}
inline bool TUnitRef::Is(const TEnvUnit* U) const { return U && SerialNo != 0 && U->Serial() == SerialNo; }
