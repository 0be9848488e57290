/*
 * Writes one recorded run in three forms. traceJson builds the JSON, in full or as the head that
 * AppendPageTrace continues; TraceDot draws Graphviz text; TraceHtml puts the embedded trace
 * together with the bundled style and script. The JSON helpers share a convention: each member
 * writes its own leading comma, and object turns the first one into the opening brace. A run
 * without a recorder is allowed: the JSON then has empty arrays and the graph no co-trees.
 */
#include "view/output.h"

#include <algorithm>
#include <cstdio>

#include "base/number.h"
#include "base/util.h"
#include "view/cotree_fields.h"
#include "view/page_bundle.h"
#include "view/page_data.h"
#include "view/proof.h"
#include "view/record_tree.h"

namespace zelko::view {

namespace {

void appendBool(std::string& out, bool b) { out += b ? "true" : "false"; }

// A member of a JSON object after its first: `,"key":` and the value.
void key(std::string& out, const char* name) {
  out += ",\"";
  // The name goes out unescaped, so it must be a plain literal without quotes or backslashes.
  out += name;
  out += "\":";
}
void number(std::string& out, const char* name, int64_t v) {
  key(out, name);
  AppendInt(out, v);
}
void text(std::string& out, const char* name, std::string_view v) {
  key(out, name);
  AppendJsonString(out, v);
}
void flag(std::string& out, const char* name, bool v) {
  key(out, name);
  appendBool(out, v);
}

// The JSON object of the members that `members` writes, each after its
// comma: the first member's comma becomes the opening brace.
template <class F>
void object(std::string& out, F members) {
  // The place of the first comma is noted before members runs, so members must append at least one
  // member through key and leave the earlier text alone. For example, ,"file":"a" becomes
  // {"file":"a"}. Nesting works because each call keeps its own position.
  size_t at = out.size();
  members();
  out[at] = '{';
  out += '}';
}

template <class T, class F>
void appendArray(std::string& out, const std::vector<T>& items, F each) {
  // Here the commas belong to the array, so each must write a bare value without one; object fits,
  // since its leading comma is gone by the time it returns. An empty vector gives [].
  out += '[';
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    each(items[i]);
  }
  out += ']';
}

void appendDotString(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    // A backslash is doubled because Graphviz reads escapes in labels. A real newline becomes
    // backslash and n, its line break, so callers can build labels of several lines with ordinary
    // newlines.
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  out += '"';
}

std::string clauseLabel(const Run& run, int64_t c) {
  // An index below zero or past the clauses stands for the query itself. The index counts from 0
  // over the whole program, while the number printed is the clause's own.
  if (c < 0 || static_cast<size_t>(c) >= run.clauses.size()) return "query";
  const Clause& cl = run.clauses[static_cast<size_t>(c)];
  return cl.predicate + " #" + std::to_string(cl.number);
}

// Or-nodes as boxes, and-nodes as small ellipses naming their clause,
// candidates as dashed notes; the open goal findOpen selects is bold.
void appendDotTree(std::string& out, const Run& run, const RecordNode& n, const std::string& prefix,
                   int64_t& next, int64_t open, int64_t& orIndex) {
  const auto& strings = run.recorder->strings();
  const auto& preds = run.recorder->predicates();
  // next numbers the boxes, ellipses and notes alike and makes their names unique under prefix;
  // orIndex counts the or-nodes alone, in the order they are visited, parent first. The two drift
  // apart at the first and-node: its first goal may be node 2 but or-node 1. open is compared with
  // orIndex, so the visiting order must stay the same as the one open was counted in.
  std::string me = prefix + std::to_string(next++);
  int64_t myIndex = orIndex++;
  bool coinductive = n.predicate >= 0 && preds[static_cast<size_t>(n.predicate)].coinductive;
  out += "  " + me + " [shape=box,label=";
  appendDotString(out, n.predicate < 0 && strings[static_cast<size_t>(n.goal)] == "p0"
                           ? std::string("query")
                           : strings[static_cast<size_t>(n.goal)]);
  if (coinductive) out += ",peripheries=2";
  if (myIndex == open) out += ",style=bold,color=red";
  out += "];\n";
  for (const RecordNode::And& a : n.applied) {
    std::string an = prefix + std::to_string(next++);
    out += "  " + an + " [shape=ellipse,fontsize=10,label=";
    appendDotString(out, clauseLabel(run, a.clause));
    out += "];\n  " + me + " -> " + an + ";\n";
    for (const RecordNode& g : a.goals) {
      // The call below takes the current value of next as the child's own number before anything
      // else, so the name must be read before the call; afterwards next has moved past the whole
      // subtree.
      std::string child = prefix + std::to_string(next);
      appendDotTree(out, run, g, prefix, next, open, orIndex);
      out += "  " + an + " -> " + child + ";\n";
    }
  }
  for (int64_t c : n.candidates) {
    std::string cn = prefix + std::to_string(next++);
    out += "  " + cn + " [shape=note,style=dashed,fontsize=10,label=";
    appendDotString(out, "candidate " + clauseLabel(run, c));
    out += "];\n  " + me + " -> " + cn + " [style=dashed];\n";
  }
}

// A proof's goals as boxes, each with its clause as a small ellipse above
// its body goals; a goal the co-trees' copies left out is dashed and names
// the co-tree whose record shows it.
void appendDotProof(std::string& out, const Run& run, const ProofNode& n, const std::string& prefix,
                    int64_t& next) {
  const auto& strings = run.recorder->strings();
  std::string me = prefix + std::to_string(next++);
  bool leftOut = n.leftOut && n.predicate >= 0;
  std::string goal = strings[static_cast<size_t>(n.goal)];
  if (n.predicate < 0) goal = "query";
  if (leftOut) goal = n.text + "\n(left out after #" + std::to_string(n.cotree) + ")";
  out += "  " + me + " [shape=box,label=";
  appendDotString(out, goal);
  if (leftOut) out += ",style=dashed";
  out += "];\n";
  // A goal with neither clause nor body stays a single box. Going on would draw an ellipse for it,
  // which clauseLabel would call "query".
  if (n.predicate >= 0 && n.clause < 0 && n.body.empty()) return;
  // The query was not resolved by a clause, so its goals hang directly from its box; for other
  // goals, from becomes the ellipse of the clause.
  std::string from = me;
  if (n.predicate >= 0) {
    from = prefix + std::to_string(next++);
    out += "  " + from + " [shape=ellipse,fontsize=10,label=";
    appendDotString(out, clauseLabel(run, n.clause));
    out += "];\n  " + me + " -> " + from + ";\n";
  }
  for (const ProofNode& b : n.body) {
    std::string child = prefix + std::to_string(next);
    appendDotProof(out, run, b, prefix, next);
    out += "  " + from + " -> " + child + ";\n";
  }
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      // JSON is UTF-8: a byte that starts no character is the replacement
      // character (programs and atoms may hold Latin-1 bytes).
      size_t w = Utf8Width(s, i);
      if (w == 0) out += "\\ufffd";
      else out.append(s.substr(i, w));
      // The loop's own increment covers one byte, so a character of two bytes adds 1 here, and a
      // stray byte adds nothing and is passed alone.
      i += w ? w - 1 : 0;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        // "<" too, so that no "</script>" can end the element the page
        // keeps the trace in.
        if (c < 0x20 || c == '<' || c == '>' || c == '&') {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

namespace {

// Offsets of the bytes that start no UTF-8 character, in order.
std::vector<size_t> strayBytes(std::string_view s) {
  // This must step through the text just as AppendJsonString does, or the clause offsets would not
  // fit the text that is written. The ascending order is what the binary search in writtenOffset
  // relies on.
  std::vector<size_t> at;
  for (size_t i = 0; i < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) < 0x80) continue;
    size_t w = Utf8Width(s, i);
    if (w == 0) at.push_back(i);
    else i += w - 1;
  }
  return at;
}

// Clause offsets are bytes of the text as written: each stray byte of the
// program became the replacement character's three.
size_t writtenOffset(const std::vector<size_t>& invalid, size_t offset) {
  // One byte became three, so each stray byte before offset moves it by 2. With stray bytes at 3
  // and 10, offset 10 becomes 12, as the byte at 10 itself comes after it, and offset 11 becomes
  // 15.
  return offset + 2 * static_cast<size_t>(std::lower_bound(invalid.begin(), invalid.end(), offset) - invalid.begin());
}

}  // namespace

namespace {

// The trace; for the page's head, without the strings and co-trees.
std::string traceJson(const Run& run, bool head) {
  // The opening brace and first member are written by hand, so that everything after can start
  // with a comma through key.
  std::string out = head ? "{\"format\":\"zelko-view page\",\"version\":1"
                         : "{\"format\":\"zelko-view trace\",\"version\":1";
  key(out, "program");
  object(out, [&] {
    text(out, "file", run.programFile);
    text(out, "text", run.programText);
  });
  const std::vector<size_t> invalid = strayBytes(run.programText);
  key(out, "clauses");
  appendArray(out, run.clauses, [&](const Clause& c) {
    object(out, [&] {
      text(out, "predicate", c.predicate);
      number(out, "number", c.number);
      number(out, "start", static_cast<int64_t>(writtenOffset(invalid, c.start)));
      number(out, "end", static_cast<int64_t>(writtenOffset(invalid, c.end)));
    });
  });
  text(out, "query", run.query);
  key(out, "variables");
  appendArray(out, run.variables, [&](const Variable& v) {
    object(out, [&] {
      text(out, "name", v.name);
      text(out, "term", v.term);
    });
  });
  key(out, "options");
  object(out, [&] {
    number(out, "solutions", run.bounds.solutions);
    number(out, "maxsubstitutions", run.maxsubstitutions);
    number(out, "maxcotrees", run.bounds.maxcotrees);
    flag(out, "occurscheck", run.occurscheck);
    text(out, "select", run.select);
    flag(out, "guardcheck", run.verdict.checked);
  });
  key(out, "guard");
  object(out, [&] {
    text(out, "verdict", run.verdict.kind);
    text(out, "message", run.verdict.message);
    text(out, "goal", run.verdict.goal);
    text(out, "path", run.verdict.path);
  });
  text(out, "stopped", run.stopped);
  key(out, "warnings");
  appendArray(out, run.warnings, [&](const std::string& w) { AppendJsonString(out, w); });
  // Without a recorder the same keys are written with empty arrays, so a reader finds the same
  // shape either way.
  if (!run.recorder) {
    out += head ? ",\"predicates\":[],\"expansions\":[],\"solutions\":[]}"
                : ",\"predicates\":[],\"strings\":[],\"cotrees\":[],\"expansions\":[],\"solutions\":[]}\n";
    return out;
  }
  const Recorder& r = *run.recorder;
  key(out, "predicates");
  appendArray(out, r.predicates(), [&](const Recorder::Predicate& p) {
    object(out, [&] {
      text(out, "name", p.name);
      flag(out, "coinductive", p.coinductive);
    });
  });
  auto order = [&] {
    key(out, "expansions");
    appendArray(out, r.expansionOrder(), [&](int64_t v) { AppendInt(out, v); });
    key(out, "solutions");
    appendArray(out, r.solutionIds(), [&](int64_t v) { AppendInt(out, v); });
  };
  // The brace must be the very last character of the head, with no newline after it:
  // AppendPageTrace removes one character and goes on writing members into the same object.
  if (head) {
    order();
    out += '}';
    return out;
  }
  key(out, "strings");
  appendArray(out, r.strings(), [&](const std::string& s) { AppendJsonString(out, s); });
  key(out, "cotrees");
  out += '[';
  // CoTreeFields calls these methods once per member, as it does those of Columns in
  // page_data.cpp, so both forms take their members from one list. A new kind of member needs a
  // method in both. The view:: prefix is needed because the methods hide the functions of the same
  // name.
  struct Members {
    std::string& out;
    const Recorder& r;
    void number(const char* name, int64_t v) { view::number(out, name, v); }
    void text(const char* name, std::string_view v) { view::text(out, name, v); }
    void flag(const char* name, bool v) { view::flag(out, name, v); }
    void goals(const char* name, const std::vector<int32_t>& g) {
      key(out, name);
      AppendJsonString(out, r.queryText(g));
    }
    void json(const char* name, std::string_view v) {
      key(out, name);
      // The value goes in as it is, so it must already be valid JSON; text is the one that quotes
      // and escapes.
      out += v;
    }
  } members{out, r};
  for (size_t i = 0; i < r.cotrees().size(); ++i) {
    if (i) out += ",\n";
    object(out, [&] { CoTreeFields(r, i, members); });
  }
  out += ']';
  order();
  out += "}\n";
  return out;
}

}  // namespace

std::string TraceJson(const Run& run) { return traceJson(run, false); }
std::string TraceHead(const Run& run) { return traceJson(run, true); }

std::string TraceDot(const Run& run, DotGraph graph) {
  std::string out = "digraph zelko {\n  node [fontname=\"monospace\"];\n";
  if (run.recorder) {
    const auto& records = run.recorder->cotrees();
    if (graph == DotGraph::SearchTree) {
      out += "  rankdir=TB;\n";
      for (size_t i = 0; i < records.size(); ++i) {
        const CoTreeRecord& c = records[i];
        const char* colour = c.status == Status::Solved            ? "palegreen"
                             : c.status == Status::Unsolvable      ? "lightpink"
                             : c.status == Status::PastBound ||
                                     c.status == Status::SolvedPastBound
                                 ? "lightgrey"
                             : c.status == Status::Expanded ? "lightblue"
                                                            : "lightyellow";
        // A co-tree's node is named by its position in records, and parent is such a position too,
        // so edges need no lookup.
        out += "  t" + std::to_string(i) + " [shape=box,style=filled,fillcolor=" + colour +
               ",label=";
        appendDotString(out, "#" + std::to_string(i) + " " + std::to_string(c.steps) +
                                 " steps\n" + run.recorder->queryText(c.query) + "\n" + StatusName(c.status));
        out += "];\n";
        // A negative parent marks a root, which gets no incoming edge; an edge has a label only
        // when a clause is known.
        if (c.parent >= 0) {
          out += "  t" + std::to_string(c.parent) + " -> t" + std::to_string(i);
          if (c.clause >= 0) {
            out += " [label=";
            appendDotString(out, clauseLabel(run, c.clause));
            out += "]";
          }
          out += ";\n";
        }
      }
    } else {
      for (int64_t id : run.recorder->solutionIds()) {
        const CoTreeRecord& c = records[static_cast<size_t>(id)];
        // The id in the prefix keeps node names apart between clusters, since next starts again at
        // 0 in each one. Graphviz draws a box around a subgraph because its name begins with
        // "cluster".
        std::string prefix = "s" + std::to_string(id) + "_";
        out += " subgraph cluster_" + std::to_string(id) + " {\n  label=";
        appendDotString(out, "co-tree #" + std::to_string(id) + ", " + std::to_string(c.steps) +
                                 " steps: " + run.recorder->queryText(c.query));
        out += ";\n";
        int64_t next = 0;
        if (graph == DotGraph::Proofs) {
          appendDotProof(out, run, ProofOf(*run.recorder, id), prefix, next);
        } else {
          RecordReader rd{c.root};
          RecordNode root = rd.orNode();
          // Counting starts again for each co-tree, as open is a position within that co-tree.
          int64_t orIndex = 0;
          appendDotTree(out, run, root, prefix, next, c.open, orIndex);
        }
        out += " }\n";
      }
    }
  }
  // This stands outside the recorder's branch, so the verdict is drawn even when no search ran.
  if (run.verdict.kind == "unguarded" || run.verdict.kind == "undecided") {
    out += "  verdict [shape=note,label=";
    appendDotString(out, run.verdict.message);
    out += "];\n";
  }
  out += "}\n";
  return out;
}

bool HavePage() { return kPageScript[0] != '\0'; }

std::string TraceHtml(const Run& run) {
  // An empty result tells the caller that there is no page; HavePage judges by the first character
  // of the script alone.
  if (!HavePage()) return {};
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  std::string title = "zelko-view: " + run.query;
  for (char c : title) {
    if (c == '<') out += "&lt;";
    else if (c == '&') out += "&amp;";
    else out += c;
  }
  out += "</title>\n<style>\n";
  out += kPageStyle;
  out += "</style>\n</head><body>\n";
  // The trace elements come before the script, which runs as soon as the browser reaches it and
  // could not find them if they followed.
  AppendPageTrace(out, run);
  out += "<script>\n";
  out += kPageScript;
  out += "\n</script>\n</body></html>\n";
  return out;
}

}  // namespace zelko::view
