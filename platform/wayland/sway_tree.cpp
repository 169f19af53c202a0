// Sway's layout tree: a small JSON reader (what GET_TREE sends: objects,
// arrays, strings, numbers, true/false/null) and the covering rule.
#include "sway_tree.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace plat {
namespace wayland {
namespace {

// One parsed JSON value, where K says which member holds it. Bool uses Num (1 for true, 0 for
// false). Null leaves every member empty.
struct Value {
  enum Kind { Null, Bool, Number, String, Array, Object } K = Null;
  double Num = 0;
  std::string Str;
  std::vector<Value> Items;                // Array
  std::map<std::string, Value> Fields;     // Object (a repeated key: the last)
  // Null when the key is absent; the pointer stays valid only while this Value lives.
  const Value* Get(const char* Name) const {
    auto it = Fields.find(Name);
    return it == Fields.end() ? nullptr : &it->second;
  }
  // Empty both when the field is missing and when it is not a string, so callers cannot tell the
  // two apart.
  std::string Text(const char* Name) const {
    const Value* v = Get(Name);
    return v && v->K == String ? v->Str : std::string();
  }
};

// Holds a reference to the text, so the string must outlive the Reader. P is the read position,
// and every step advances it.
class Reader {
public:
  explicit Reader(const std::string& S) : S(S) {}
  // Exactly one value followed only by whitespace; trailing text such as "{} x" makes the whole
  // document fail.
  bool Document(Value& V) {
    if (!Parse(V, 0)) return false;
    Space();
    return P == S.size();
  }

private:
  // Far deeper than any layout (outputs, workspaces, a few levels of splits).
  static constexpr int MaxDepth = 64;
  void Space() {
    while (P < S.size() && (S[P] == ' ' || S[P] == '\n' || S[P] == '\r' || S[P] == '\t')) ++P;
  }
  // compare clamps its count at the end of S, so a literal cut short by the end of input simply
  // fails to match.
  bool Word(const char* W) {
    const std::string w(W);
    if (S.compare(P, w.size(), w) != 0) return false;
    P += w.size();
    return true;
  }
  // Recursive descent: Depth grows by one per nesting level, so input nested beyond MaxDepth fails
  // instead of recursing without bound.
  bool Parse(Value& V, int Depth) {
    if (Depth > MaxDepth) return false;
    Space();
    if (P >= S.size()) return false;
    const char c = S[P];
    if (c == '{') {
      V.K = Value::Object;
      ++P;
      Space();
      // An empty object ends here. Otherwise members are read until '}', and a trailing comma
      // fails because Str then sees '}'.
      if (P < S.size() && S[P] == '}') return ++P, true;
      for (;;) {
        Space();
        std::string key;
        if (!Str(key)) return false;
        Space();
        if (P >= S.size() || S[P] != ':') return false;
        ++P;
        Value item;
        if (!Parse(item, Depth + 1)) return false;
        // A repeated key overwrites the earlier value.
        V.Fields[key] = std::move(item);
        Space();
        if (P < S.size() && S[P] == ',') {
          ++P;
          continue;
        }
        if (P < S.size() && S[P] == '}') return ++P, true;
        return false;
      }
    }
    if (c == '[') {
      V.K = Value::Array;
      ++P;
      Space();
      if (P < S.size() && S[P] == ']') return ++P, true;
      for (;;) {
        Value item;
        if (!Parse(item, Depth + 1)) return false;
        V.Items.push_back(std::move(item));
        Space();
        if (P < S.size() && S[P] == ',') {
          ++P;
          continue;
        }
        if (P < S.size() && S[P] == ']') return ++P, true;
        return false;
      }
    }
    if (c == '"') {
      V.K = Value::String;
      return Str(V.Str);
    }
    // The comma operator sets the kind first, then returns true.
    if (Word("true")) return V.K = Value::Bool, V.Num = 1, true;
    if (Word("false")) return V.K = Value::Bool, true;
    if (Word("null")) return true;
    // Anything else is read as a number by strtod from P; when strtod consumes nothing, parsing
    // fails.
    const char* begin = S.c_str() + P;
    char* end = nullptr;
    V.Num = std::strtod(begin, &end);
    if (end == begin) return false;
    V.K = Value::Number;
    P += static_cast<size_t>(end - begin);
    return true;
  }
  // A string; escapes other than the simple ones become '?' (names and
  // types, all this reads, are plain).
  bool Str(std::string& Out) {
    // Must start at the opening quote. Returns true just past the closing quote, or false if the
    // input ends first.
    if (P >= S.size() || S[P] != '"') return false;
    ++P;
    while (P < S.size()) {
      const char c = S[P++];
      if (c == '"') return true;
      if (c != '\\') {
        Out += c;
        continue;
      }
      if (P >= S.size()) return false;
      const char e = S[P++];
      if (e == 'u') {
        if (S.size() - P < 4) return false;
        P += 4;
        Out += '?';
      } else {
        // The two strings pair up by position: the escape letter at index i in from becomes the
        // character at index i in to.
        static const std::string from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
        const size_t i = from.find(e);
        if (i == std::string::npos) return false;
        Out += to[i];
      }
    }
    return false;
  }

  const std::string& S;
  size_t P = 0;
};

struct Box {
  double X = 0, Y = 0, W = 0, H = 0;
};

// Fails when any of the four fields is missing or the box has no area. A field that is present but
// not a number reads as 0.
bool RectOf(const Value& Node, Box& B) {
  const Value* r = Node.Get("rect");
  if (!r || r->K != Value::Object) return false;
  const Value *x = r->Get("x"), *y = r->Get("y"), *w = r->Get("width"), *h = r->Get("height");
  if (!x || !y || !w || !h) return false;
  B = Box{x->Num, y->Num, w->Num, h->Num};
  return B.W > 0 && B.H > 0;
}

// The area of Area that the boxes cover together (they may overlap, as the
// tabs of a tabbed layout do).
double CoveredArea(const Box& Area, const std::vector<Box>& Boxes) {
  // Splits Area into a grid along every clamped box edge and adds each cell whose centre lies
  // strictly inside some box. Example: Area 0..100 square, boxes spanning x 0..60 and 40..100 at
  // full height: xs {0,40,60,100}, ys {0,100}, cells 40+20+40 wide, sum 10000, so the overlap is
  // counted once.
  std::vector<double> xs{Area.X, Area.X + Area.W}, ys{Area.Y, Area.Y + Area.H};
  for (const Box& b : Boxes) {
    xs.push_back(std::clamp(b.X, Area.X, Area.X + Area.W));
    xs.push_back(std::clamp(b.X + b.W, Area.X, Area.X + Area.W));
    ys.push_back(std::clamp(b.Y, Area.Y, Area.Y + Area.H));
    ys.push_back(std::clamp(b.Y + b.H, Area.Y, Area.Y + Area.H));
  }
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  double sum = 0;
  for (size_t i = 0; i + 1 < xs.size(); ++i)
    for (size_t j = 0; j + 1 < ys.size(); ++j) {
      const double cx = (xs[i] + xs[i + 1]) / 2, cy = (ys[j] + ys[j + 1]) / 2;
      for (const Box& b : Boxes)
        if (cx > b.X && cx < b.X + b.W && cy > b.Y && cy < b.Y + b.H) {
          sum += (xs[i + 1] - xs[i]) * (ys[j + 1] - ys[j]);
          break;
        }
    }
  return sum;
}

bool WorkspaceCovered(const Value& Output, const Value& Ws) {
  Box out, ws;
  if (!RectOf(Output, out) || !RectOf(Ws, ws)) return false;
  // Outer gaps shrink the workspace on every side; a panel takes a strip
  // along one edge only, leaving the full width or the full height.
  const bool fullWidth = ws.X == out.X && ws.W == out.W;
  const bool fullHeight = ws.Y == out.Y && ws.H == out.H;
  if (!fullWidth && !fullHeight) return false;
  const Value* tiled = Ws.Get("nodes");
  // Only the workspace's nodes (tiled windows) are checked; a workspace with none is not covered.
  if (!tiled || tiled->K != Value::Array || tiled->Items.empty()) return false;
  std::vector<Box> boxes;
  for (const Value& n : tiled->Items) {
    Box b;
    if (RectOf(n, b)) boxes.push_back(b);
  }
  // Inner gaps leave strips between and around the windows.
  return CoveredArea(ws, boxes) >= ws.W * ws.H;
}

}  // namespace

// Treats the root's nodes as outputs. For each output it looks for the workspace named by
// current_workspace and records the output's name if that workspace is covered. Returns true even
// when no output is covered.
bool CoveredOutputs(const std::string& Json, std::set<std::string>& Names) {
  Names.clear();
  Value root;
  if (!Reader(Json).Document(root) || root.K != Value::Object) return false;
  const Value* outputs = root.Get("nodes");
  if (!outputs || outputs->K != Value::Array) return false;
  for (const Value& o : outputs->Items) {
    // Children of any other type are skipped.
    if (o.Text("type") != "output") continue;
    const std::string shown = o.Text("current_workspace");
    const Value* wss = o.Get("nodes");
    if (shown.empty() || !wss || wss->K != Value::Array) continue;
    for (const Value& w : wss->Items)
      if (w.Text("type") == "workspace" && w.Text("name") == shown && WorkspaceCovered(o, w))
        Names.insert(o.Text("name"));
  }
  return true;
}

}  // namespace wayland
}  // namespace plat
