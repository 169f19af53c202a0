#include "unit_index.h"

#include <algorithm>
#include <cmath>

#include "env.h"

namespace {

// About the reach of a look-ahead (view range plus two radii): a range query
// covers three or four cells a side.
constexpr double BaseCell = 32;
constexpr int MaxCells = 1024;  // a side; a wider spread gets larger cells

bool Finite(double V) { return std::isfinite(V); }
bool Placed(const TEnvUnit* V) { return Finite(V->X) && Finite(V->Y) && Finite(V->Radius); }

}  // namespace

int TUnitIndex::CellX(double X) const {
  double t = std::floor((X - OriginX) / Cell);
  if (!(t > 0)) return 0;
  return t > Nx - 1 ? Nx - 1 : static_cast<int>(t);
}

int TUnitIndex::CellY(double Y) const {
  double t = std::floor((Y - OriginY) / Cell);
  if (!(t > 0)) return 0;
  return t > Ny - 1 ? Ny - 1 : static_cast<int>(t);
}

void TUnitIndex::Build(const TUnits& Units) {
  Active = false;
  Living = None;
  Loose.clear();
  Serials.clear();
  MaxRadius2 = 0;
  const std::size_t n = Units.size();
  if (n >= 0xffffffffu) return;

  double MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
  bool Any = false;
  for (const TEnvUnit* V : Units) {
    if (!V || !Placed(V)) continue;
    if (!Any) {
      MinX = MaxX = V->X;
      MinY = MaxY = V->Y;
      Any = true;
    }
    MinX = std::min(MinX, V->X);
    MaxX = std::max(MaxX, V->X);
    MinY = std::min(MinY, V->Y);
    MaxY = std::max(MaxY, V->Y);
  }
  const double Span = std::max(MaxX - MinX, MaxY - MinY);
  if (!Finite(Span)) return;  // coordinates near the double range: scan instead
  Cell = std::max(BaseCell, Span / (MaxCells - 1));
  OriginX = MinX;
  OriginY = MinY;
  Nx = std::min(MaxCells, static_cast<int>((MaxX - MinX) / Cell) + 1);
  Ny = std::min(MaxCells, static_cast<int>((MaxY - MinY) / Cell) + 1);

  // Counting sort of the slots by cell; ascending slots within a cell.
  const std::size_t Cells = static_cast<std::size_t>(Nx) * static_cast<std::size_t>(Ny);
  Start.assign(Cells + 1, 0);
  CellOf.assign(n, 0);
  Indexed.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const TEnvUnit* V = Units[i];
    if (!V) continue;
    Serials.push_back(V->Serial());
    if (!Placed(V)) {
      Loose.push_back(i);
      continue;
    }
    const std::uint32_t c = static_cast<std::uint32_t>(CellY(V->Y)) * static_cast<std::uint32_t>(Nx) +
                            static_cast<std::uint32_t>(CellX(V->X));
    CellOf[i] = c;
    Indexed[i] = 1;
    ++Start[c + 1];
    MaxRadius2 = std::max(MaxRadius2, V->Radius * V->Radius);
  }
  // Slot order is nearly creation order: nearly sorted already.
  if (!std::is_sorted(Serials.begin(), Serials.end())) std::sort(Serials.begin(), Serials.end());
  // The running total in a register: adding the stored one back waits on
  // each store in turn.
  std::uint32_t Total = 0;
  for (std::size_t c = 1; c <= Cells; ++c) Start[c] = Total += Start[c];
  Slots.resize(Start[Cells]);
  std::vector<std::uint32_t>& Fill = Found;  // scratch: the next free place of each cell
  Fill.assign(Start.begin(), Start.end() - 1);
  SlotKind.resize(Start[Cells]);
  Kinds.clear();
  ByKind.resize(Other + 1);
  for (auto& List : ByKind) List.clear();
  for (std::size_t i = 0; i < n; ++i) {
    if (!Indexed[i]) continue;
    const TUnitClass* C = &Units[i]->ClassType();
    unsigned Kind = 0;
    while (Kind < Kinds.size() && Kinds[Kind] != C) ++Kind;
    if (Kind == Kinds.size()) {
      if (Kind < Other)
        Kinds.push_back(C);
      else
        Kind = Other;
    }
    const std::uint32_t k = Fill[CellOf[i]]++;
    Slots[k] = static_cast<std::uint32_t>(i);
    SlotKind[k] = static_cast<unsigned char>(Kind);
    ByKind[Kind].push_back(static_cast<std::uint32_t>(i));
  }
  Active = true;
}

void TUnitIndex::EndLive(const TUnits& Units, std::size_t Slot) {
  Living = None;
  const TEnvUnit* V = Units[Slot];
  if (!V || !Indexed[Slot]) return;
  if (Placed(V)) {
    const std::uint32_t c = static_cast<std::uint32_t>(CellY(V->Y)) * static_cast<std::uint32_t>(Nx) +
                            static_cast<std::uint32_t>(CellX(V->X));
    if (c == CellOf[Slot] && V->Radius * V->Radius <= MaxRadius2) return;
  }
  // Left its cell or outgrew the bound: looked at directly from now on.
  Indexed[Slot] = 0;
  Loose.push_back(Slot);
}

void TUnitIndex::Added(const TUnits& Units, std::size_t Slot) {
  const std::uint64_t Serial = Units[Slot]->Serial();
  Serials.insert(std::upper_bound(Serials.begin(), Serials.end(), Serial), Serial);
  Loose.push_back(Slot);
}

void TUnitIndex::Killed(std::uint64_t Serial) {
  const auto It = std::lower_bound(Serials.begin(), Serials.end(), Serial);
  if (It != Serials.end() && *It == Serial) Serials.erase(It);
}

bool TUnitIndex::HasSerial(std::uint64_t Serial) const {
  return std::binary_search(Serials.begin(), Serials.end(), Serial);
}

bool TUnitIndex::Bounds(double X, double Y, double Reach, TRect& R) const {
  // Generous for rounding: the cells are only a first sieve, every candidate
  // then takes the exact test of the plain scan.
  Reach = Reach * (1 + 1e-9) + 1e-9 * (std::fabs(X) + std::fabs(Y) + std::fabs(OriginX) + std::fabs(OriginY) +
                                       Cell * (Nx + Ny) + 1);
  if (!Finite(X) || !Finite(Y) || !Finite(Reach) || !Finite(X - Reach) || !Finite(X + Reach) ||
      !Finite(Y - Reach) || !Finite(Y + Reach))
    return false;
  R = {CellX(X - Reach), CellY(Y - Reach), CellX(X + Reach), CellY(Y + Reach)};
  return true;
}

template <class Fn>
void TUnitIndex::ForEach(const TUnits& Units, const TRect& R, Fn F) const {
  for (int cy = R.Y0; cy <= R.Y1; ++cy) {
    const std::size_t Row = static_cast<std::size_t>(cy) * static_cast<std::size_t>(Nx);
    for (std::uint32_t k = Start[Row + R.X0], e = Start[Row + R.X1 + 1]; k < e; ++k)
      if (Usable(Units, Slots[k])) F(Slots[k]);
  }
  for (std::size_t s : Loose) F(s);
  if (Living != None) F(Living);
}

bool TUnitIndex::InRange(const TUnits& Units, const TEnvUnit* U, double Range, TUnits& Result) const {
  const double R2 = Range * Range;
  TRect R;
  if (!Finite(U->Radius) || !Bounds(U->X, U->Y, std::sqrt(R2 + MaxRadius2 + U->Radius * U->Radius), R)) return false;
  Found.clear();
  ForEach(Units, R, [&](std::size_t s) {
    const TEnvUnit* V = Units[s];
    if (V && V != U && U->SqrGap(V) <= R2) Found.push_back(static_cast<std::uint32_t>(s));
  });
  // Slot order, as the plain scan gives them.
  std::sort(Found.begin(), Found.end());
  Found.erase(std::unique(Found.begin(), Found.end()), Found.end());
  Result.clear();
  Result.reserve(Found.size());
  for (std::uint32_t s : Found) Result.push_back(Units[s]);
  return true;
}

bool TUnitIndex::PlaceFree(const TUnits& Units, const TEnvUnit* U, double X, double Y, bool& Free) const {
  const double R2 = U->Radius * U->Radius;
  TRect R;
  if (!Finite(R2) || !Bounds(X, Y, std::sqrt(MaxRadius2 + R2), R)) return false;
  Free = true;
  ForEach(Units, R, [&](std::size_t s) {
    const TEnvUnit* V = Units[s];
    if (Free && V && V != U && TEnv::SqrDist(X, Y, V->X, V->Y) - V->Radius * V->Radius - R2 < 0) Free = false;
  });
  return true;
}

bool TUnitIndex::Nearest(const TUnits& Units, const TEnvUnit* U, const TUnitClass& Class, double Limit,
                         TEnvUnit*& Result) const {
  const double UR2 = U->Radius * U->Radius;
  TRect Here;
  if (!Finite(UR2) || !Finite(Limit) || !Bounds(U->X, U->Y, 0, Here)) return false;
  // The plain scan keeps the first unit (lowest slot) with the smallest gap
  // below Limit: the same as the least (gap, slot) pair.
  double Best = Limit;
  std::size_t BestSlot = None;
  auto Consider = [&](std::size_t s) {
    TEnvUnit* V = Units[s];
    if (!V || V == U || !V->IsA(Class)) return;
    const double g = U->SqrGap(V);
    if (g < Best || (BestSlot != None && g == Best && s < BestSlot)) {
      Best = g;
      BestSlot = s;
    }
  };
  for (std::size_t s : Loose) Consider(s);
  if (Living != None) Consider(Living);
  // The kinds of unit in the grid that can be of Class.
  std::uint32_t Match = 1u << Other;
  for (std::size_t k = 0; k < Kinds.size(); ++k)
    if (Kinds[k]->InheritsFrom(Class)) Match |= 1u << k;

  // Few units of the class: every one of them, wherever it is now. (The
  // answer is the least gap and slot whatever the order.) Many: the rings
  // below, which look at a bounded part of the field.
  constexpr std::size_t FewUnits = 64;
  std::size_t Candidates = 0;
  for (unsigned k = 0; k <= Other; ++k)
    if (Match >> k & 1) Candidates += ByKind[k].size();
  if (Candidates <= FewUnits) {
    for (unsigned k = 0; k <= Other; ++k)
      if (Match >> k & 1)
        for (std::uint32_t s : ByKind[k]) Consider(s);
    Result = BestSlot == None ? nullptr : Units[BestSlot];
    return true;
  }

  // Rings of cells around the query's cell, outwards. A unit beyond ring r
  // is at least r cells away along one axis; once that distance minus the
  // largest radii cannot beat the best gap, no unit further out can.
  const int qx = Here.X0, qy = Here.Y0;
  const int Last = std::max(std::max(qx, Nx - 1 - qx), std::max(qy, Ny - 1 - qy));
  const double Slack = 1e-9 * (std::fabs(U->X) + std::fabs(U->Y) + std::fabs(OriginX) + std::fabs(OriginY) +
                               Cell * (Nx + Ny) + 1);
  for (int r = 0; r <= Last; ++r) {
    if (r > 0) {
      const double D = std::max(0.0, (r - 1) * Cell * (1 - 1e-9) - Slack);
      if (D * D * (1 - 1e-9) - (MaxRadius2 + UR2) * (1 + 1e-9) - Slack > Best) break;
    }
    const int y0 = std::max(0, qy - r), y1 = std::min(Ny - 1, qy + r);
    for (int cy = y0; cy <= y1; ++cy) {
      const std::size_t Row = static_cast<std::size_t>(cy) * static_cast<std::size_t>(Nx);
      const bool Edge = cy == qy - r || cy == qy + r;
      auto Cells = [&](int x0, int x1) {
        x0 = std::max(0, x0);
        x1 = std::min(Nx - 1, x1);
        if (x0 > x1) return;
        for (std::uint32_t k = Start[Row + x0], e = Start[Row + x1 + 1]; k < e; ++k)
          if ((Match >> SlotKind[k] & 1) && Usable(Units, Slots[k])) Consider(Slots[k]);
      };
      if (Edge) {
        Cells(qx - r, qx + r);
      } else {
        Cells(qx - r, qx - r);
        if (r > 0) Cells(qx + r, qx + r);
      }
    }
  }
  Result = BestSlot == None ? nullptr : Units[BestSlot];
  return true;
}
