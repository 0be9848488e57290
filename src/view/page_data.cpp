#include "view/page_data.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/number.h"
#include "view/cotree_fields.h"

namespace zelko::view {

namespace {

// A part is cut once it holds about this many bytes.
constexpr size_t kPartBytes = 4 << 20;

const char* const kOpen = "<script type=\"application/json\" class=\"trace-part\" data-part=\"";

// The co-trees' members, column by column. Numbers are written as the
// difference from the one before in the part (ids, parents and steps grow
// slowly), texts as indices into one table of distinct texts, a query as
// its goals' indices into the page's strings, JSON as a string the page
// parses when the member is read.
struct Columns {
  struct Column {
    const char* name;
    const char* kind;
    std::string values;
    int64_t last = 0;
  };
  const Recorder& r;
  std::vector<Column> columns;
  size_t at = 0;      // the member being written of the current co-tree
  size_t rows = 0;    // co-trees in the part
  bool named = false; // every column met
  std::unordered_map<std::string_view, int64_t> textIds;
  std::vector<std::string_view> texts;

  Column& next(const char* name, const char* kind) {
    if (!named) columns.push_back({name, kind, {}, 0});
    Column& c = columns[at++];
    if (rows) c.values += ',';
    return c;
  }
  void number(const char* name, int64_t v) {
    Column& c = next(name, "number");
    AppendInt(c.values, v - c.last);
    c.last = v;
  }
  void flag(const char* name, bool v) { next(name, "flag").values += v ? '1' : '0'; }
  void text(const char* name, std::string_view v) {
    Column& c = next(name, "text");
    auto [it, fresh] = textIds.try_emplace(v, static_cast<int64_t>(texts.size()));
    if (fresh) texts.push_back(v);
    AppendInt(c.values, it->second);
  }
  void goals(const char* name, const std::vector<int32_t>& g) {
    Column& c = next(name, "goals");
    c.values += '[';
    for (size_t i = 0; i < g.size(); ++i) {
      if (i) c.values += ',';
      AppendInt(c.values, g[i] >= 0 ? g[i] : static_cast<int64_t>(r.strings().size()) + ~g[i]);
    }
    c.values += ']';
  }
  void json(const char* name, std::string_view v) { AppendJsonString(next(name, "json").values, v); }

  size_t size() const {
    size_t n = 0;
    for (const Column& c : columns) n += c.values.size();
    return n;
  }
  void flush(std::string& out) {
    if (!rows) return;
    out += kOpen;
    out += "cotrees\">{\"count\":";
    AppendInt(out, static_cast<int64_t>(rows));
    for (Column& c : columns) {
      out += ",\"";
      out += c.name;
      out += "\":[";
      out += c.values;
      out += ']';
      c.values.clear();
      c.last = 0;
    }
    out += "}</script>\n";
    rows = 0;
  }
};

// A table of strings in parts of about kPartBytes.
template <class Each>
void appendTable(std::string& out, const char* name, size_t count, Each each) {
  size_t i = 0;
  while (i < count) {
    out += kOpen;
    out += name;
    out += "\">[";
    size_t start = out.size();
    for (size_t first = i; i < count && out.size() - start < kPartBytes; ++i) {
      if (i > first) out += ',';
      AppendJsonString(out, each(i));
    }
    out += "]</script>\n";
  }
}

}  // namespace

void AppendPageTrace(std::string& out, const Run& run) {
  std::string head = TraceHead(run);
  head.pop_back();  // its closing brace: the parts' layout follows
  if (!run.recorder) {
    out += "<script type=\"application/json\" id=\"trace\">" + head +
           ",\"cotreeCount\":0,\"columns\":[]}</script>\n";
    return;
  }
  const Recorder& r = *run.recorder;
  Columns cols{r, {}, 0, 0, false, {}, {}};
  // The columns' names and kinds, from the first co-tree, for the head.
  if (!r.cotrees().empty()) {
    CoTreeFields(r, 0, cols);
    cols.named = true;
    for (Columns::Column& c : cols.columns) c = {c.name, c.kind, {}, 0};
    cols.texts.clear();
    cols.textIds.clear();
  }
  out += "<script type=\"application/json\" id=\"trace\">";
  out += head;
  out += ",\"cotreeCount\":";
  AppendInt(out, static_cast<int64_t>(r.cotrees().size()));
  // The query goals no or-node prints the same follow the or-nodes' goals
  // in the page's strings.
  out += ",\"queryStrings\":";
  AppendInt(out, static_cast<int64_t>(r.queryStrings().size()));
  out += ",\"columns\":[";
  for (size_t i = 0; i < cols.columns.size(); ++i) {
    if (i) out += ',';
    out += "[\"";
    out += cols.columns[i].name;
    out += "\",\"";
    out += cols.columns[i].kind;
    out += "\"]";
  }
  out += "]}</script>\n";
  for (size_t i = 0; i < r.cotrees().size(); ++i) {
    cols.at = 0;
    CoTreeFields(r, i, cols);
    ++cols.rows;
    if (cols.size() >= kPartBytes) cols.flush(out);
  }
  cols.flush(out);
  const auto& strings = r.strings();
  const auto& queryOnly = r.queryStrings();
  appendTable(out, "strings", strings.size() + queryOnly.size(), [&](size_t i) -> std::string_view {
    return i < strings.size() ? strings[i] : queryOnly[i - strings.size()];
  });
  appendTable(out, "texts", cols.texts.size(), [&](size_t i) { return cols.texts[i]; });
}

}  // namespace zelko::view
