// Scales a described dialog and makes room for content that grew (see
// dialog_layout.h).
#include "dialog_layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace plat {
namespace win32 {
namespace {

// The least gaps kept between a grown control and those it pushed away,
// 96-dpi px. One that grew only into the space before the next moves nothing.
constexpr int kMinGapX = 6;
constexpr int kMinGapY = 4;

struct Row {
  std::vector<size_t> Members;  // by their left edge
  int Top = 0, Bottom = 0;      // described extent
  int Left = 0, Right = 0;
  bool RightAnchored = false;
};

}  // namespace

DialogLayout LayOutDialog(const DialogDesc& Desc, double Scale, const std::vector<ContentSize>& Need) {
  auto px = [Scale](int V) { return static_cast<int>(std::lround(V * Scale)); };
  const std::vector<ControlDesc>& c = Desc.Controls;
  const size_t n = c.size();
  DialogLayout out;
  out.Controls.resize(n);
  std::vector<int> width(n), height(n);
  for (size_t i = 0; i < n; ++i) {
    ContentSize need = i < Need.size() ? Need[i] : ContentSize{};
    width[i] = std::max(px(c[i].Left + c[i].Width) - px(c[i].Left), need.Width);
    height[i] = std::max(px(c[i].Top + c[i].Height) - px(c[i].Top), need.Height);
  }

  // Rows: controls whose described vertical extents overlap.
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return c[a].Top < c[b].Top; });
  std::vector<Row> rows;
  for (size_t i : order) {
    if (rows.empty() || c[i].Top >= rows.back().Bottom) {
      rows.push_back(Row{});
      rows.back().Top = c[i].Top;
      rows.back().Bottom = c[i].Top + c[i].Height;
      rows.back().Left = c[i].Left;
      rows.back().Right = c[i].Left + c[i].Width;
    }
    Row& r = rows.back();
    r.Members.push_back(i);
    r.Bottom = std::max(r.Bottom, c[i].Top + c[i].Height);
    r.Left = std::min(r.Left, c[i].Left);
    r.Right = std::max(r.Right, c[i].Left + c[i].Width);
  }
  int margin = Desc.ClientWidth;  // the narrowest described side margin
  for (Row& r : rows) {
    std::stable_sort(r.Members.begin(), r.Members.end(), [&](size_t a, size_t b) { return c[a].Left < c[b].Left; });
    // A row nearer the right edge than the left one (the dialog's buttons)
    // stays at the right edge when the dialog grows.
    r.RightAnchored = Desc.ClientWidth - r.Right < r.Left;
    margin = std::min({margin, r.Left, std::max(0, Desc.ClientWidth - r.Right)});
  }

  // Along each row: a control starts where described, or after the one
  // before it (and a gap) when that one grew into its place.
  int clientWidth = px(Desc.ClientWidth);
  std::vector<int> rowShift(rows.size(), 0);
  for (size_t k = 0; k < rows.size(); ++k) {
    const Row& r = rows[k];
    int right = 0;
    for (size_t m = 0; m < r.Members.size(); ++m) {
      size_t i = r.Members[m];
      int left = px(c[i].Left);
      if (m > 0 && right > left) {
        const ControlDesc& prev = c[r.Members[m - 1]];
        left = right + std::max(0, std::min(px(c[i].Left) - px(prev.Left + prev.Width), px(kMinGapX)));
      }
      out.Controls[i].Left = left;
      right = left + width[i];
    }
    int need = r.RightAnchored ? px(margin) + (right - px(r.Left)) + px(Desc.ClientWidth) - px(r.Right)
                               : right + px(margin);
    clientWidth = std::max(clientWidth, need);
  }
  for (size_t k = 0; k < rows.size(); ++k) {
    const Row& r = rows[k];
    if (!r.RightAnchored) continue;
    size_t last = r.Members.back();
    int right = out.Controls[last].Left + width[last];
    int shift = clientWidth - (px(Desc.ClientWidth) - px(r.Right)) - right;
    for (size_t i : r.Members) out.Controls[i].Left += shift;
  }

  // Down the rows: the same rule, a row starts where described or below the
  // one above when that one grew into its place.
  int bottom = 0;
  for (size_t k = 0; k < rows.size(); ++k) {
    const Row& r = rows[k];
    int top = px(r.Top);
    if (k > 0 && bottom > top) top = bottom + std::max(0, std::min(px(r.Top) - px(rows[k - 1].Bottom), px(kMinGapY)));
    int rowBottom = top;
    for (size_t i : r.Members) {
      Rect& q = out.Controls[i];
      q.Top = top + px(c[i].Top) - px(r.Top);
      q.Right = q.Left + width[i];
      q.Bottom = q.Top + height[i];
      rowBottom = std::max(rowBottom, q.Bottom);
    }
    bottom = rowBottom;
  }
  out.ClientWidth = clientWidth;
  out.ClientHeight = px(Desc.ClientHeight);
  if (!rows.empty())
    out.ClientHeight = std::max(out.ClientHeight, bottom + px(Desc.ClientHeight) - px(rows.back().Bottom));
  return out;
}

}  // namespace win32
}  // namespace plat
