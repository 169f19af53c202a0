// A grid over the units' centres for the world's neighbour scans while the
// units of a step live. Queries give exactly what a scan of every slot gives,
// in the same order and with the same ties; they only skip units that cannot
// match.
//
// Built at the start of the unit loop from the slots as they are. While a
// unit lives it may move, resize, kill others and add new ones, but it moves
// or resizes no other unit; so only the living unit, units added during the
// loop and units that left their cell are looked at directly ("loose"), and
// everything else stays where the grid put it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "units.h"

class TUnitIndex {
public:
  void Build(const TUnits& Units);
  void Stop() { Active = false; }
  bool IsActive() const { return Active; }

  void BeginLive(std::size_t Slot) { Living = Slot; }
  void EndLive(const TUnits& Units, std::size_t Slot);
  void Added(const TUnits& Units, std::size_t Slot);
  void Killed(std::uint64_t Serial);
  bool HasSerial(std::uint64_t Serial) const;

  // Each answers like the plain scan of every slot and returns true, or
  // returns false (no answer) for a query the grid cannot bound, such as one
  // with an infinite or NaN position, radius or range.
  bool InRange(const TUnits& Units, const TEnvUnit* U, double Range, TUnits& Result) const;
  bool Nearest(const TUnits& Units, const TEnvUnit* U, const TUnitClass& Class, double Limit,
               TEnvUnit*& Result) const;
  bool PlaceFree(const TUnits& Units, const TEnvUnit* U, double X, double Y, bool& Free) const;

private:
  static constexpr std::size_t None = static_cast<std::size_t>(-1);

  // A square around (X, Y) of half-side Reach, in clamped cell coordinates.
  struct TRect {
    int X0, Y0, X1, Y1;
  };
  bool Bounds(double X, double Y, double Reach, TRect& R) const;
  int CellX(double X) const;
  int CellY(double Y) const;
  bool Usable(const TUnits& Units, std::size_t Slot) const {
    return Slot != Living && Indexed[Slot] && Units[Slot] != nullptr;
  }
  // Calls F(Slot) for every unit in the cells of R that is still where the
  // grid put it, then for the loose ones; a slot may come twice.
  template <class Fn>
  void ForEach(const TUnits& Units, const TRect& R, Fn F) const;

  bool Active = false;
  double OriginX = 0, OriginY = 0, Cell = 1;
  int Nx = 1, Ny = 1;
  double MaxRadius2 = 0;              // largest squared radius of a unit in a cell
  std::vector<std::uint32_t> Start;   // per cell, into Slots; Nx * Ny + 1 entries
  std::vector<std::uint32_t> Slots;   // slot numbers, cell by cell, ascending in a cell
  // Per entry of Slots, the number of its unit's own class in Kinds; Other
  // for a class beyond the first few. Nearest looks only at the kinds that
  // can match its class.
  static constexpr unsigned Other = 31;
  std::vector<unsigned char> SlotKind;
  std::vector<const TUnitClass*> Kinds;
  // The built slots of each kind, ascending (Other's last): a query for a
  // class with few units reads them directly instead of searching the cells.
  std::vector<std::vector<std::uint32_t>> ByKind;
  std::vector<std::uint32_t> CellOf;  // per built slot
  std::vector<unsigned char> Indexed; // per built slot: still in its cell
  std::vector<std::size_t> Loose;
  std::size_t Living = None;
  // Of the live units, ascending (no allocation per unit and step, as a
  // hash set's nodes would be).
  std::vector<std::uint64_t> Serials;
  mutable std::vector<std::uint32_t> Found;
};
