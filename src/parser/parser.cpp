// The parser: a hand-written shift-reduce recogniser with explicit stacks,
// so nesting depth is bounded only by memory. It reads one token at a time
// and stops at the first token that cannot continue a valid prefix, never
// reading past it, so the error line shows exactly the input after the
// offending token, as an LALR(1) parser of the same grammar would.
//
//   start -> terms | rules          rules -> rule | rules rule
//   rule  -> expr '.' | expr IMPL terms '.' | IMPL terms '.'
//   term  -> NAME '(' terms ')' | NAME
//   terms -> expr | terms ',' expr
//   expr  -> term TERMOP term | term
//
// Each production has a function of its own below, named after it; each
// reads what the production takes at its point and names the step that
// comes next. Argument lists nest on the frame stack, never on the C++ one.
#include "parser/parser.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "parser/lexer.h"

namespace zelko {

namespace {

enum class Kind { Failed, Rules, Goals };

// Which list an expr outside all argument lists belongs to.
enum class Mode {
  First,  // the first expr of the input: a goal, a head, or a whole query
  Query,  // after "goal ,": only goals follow
  Head,   // a rule's head, once the input is known to be rules
  Body,   // the goals after ":-" of a clause or a directive
};

// What the parser reads next.
enum class Step {
  Term,     // a term: its name, then maybe an argument list
  Infix,    // after a term that may be an operator's left operand
  ExprEnd,  // after a whole expr: whatever list holds it goes on or ends
  Rule,     // after a rule's full stop: another rule or the end
  Rules,    // accepted as rules
  Goals,    // accepted as goals
  Failed,
};

// An argument list being read: the term's name, where its arguments start
// on the pending stack, and, when the term is the right operand of an
// operator, that operator and its left operand.
struct Frame {
  std::string_view name;
  size_t base;
  Pterm* left;
  std::string_view op;
};

class Parser {
 public:
  Parser(ParseStore& store, bool query) : store(store), input(store.text), query(query) {
    lex.s = input;
  }

  Kind run();

  std::vector<Prule*> rules;
  std::vector<Pterm*> top;  // goals of the query or of the current body
  std::vector<ParseNote> notes;
  SyntaxError error{};
  size_t firstStop = 0;  // offset of the full stop that ended the first rule
  // Where the last token ended, once the parse has read the end of the text.
  size_t lastTokenEnd() const { return input.size() - before.size(); }

 private:
  Step start();
  Step rule();
  Step head();
  Step body();
  Step first();
  Step goals();
  Step term();
  Step infix();
  Step exprEnd();
  Step arguments();
  Step finished(Pterm* t);
  Step ruleStart();

  void next();
  Step fail(unsigned expected);
  std::optional<Step> item(int end, unsigned expectEnd, std::vector<Pterm*>& items);
  size_t tokenStart() const { return tokAt; }

  Pterms list(Pterm* const* first, size_t n) {
    Pterm** a = store.mem.array<Pterm*>(n);
    std::copy(first, first + n, a);
    return Pterms(a, n);
  }
  Pterm* make(std::string_view name, Pterms args) {
    return store.mem.make<Pterm>(Pterm{name, args});
  }
  Pterm* opTerm(std::string_view op, Pterm* l, Pterm* r) {
    Pterm* args[2] = {l, r};
    return make(op, list(args, 2));
  }
  void addRule(Pterm* head) {
    if (rules.empty()) firstStop = tokenStart();
    rules.push_back(store.mem.make<Prule>(Prule{head, list(top.data(), top.size())}));
    top.clear();
  }

  ParseStore& store;
  std::string_view input;
  bool query;  // which kind the caller wants: only the messages depend on it
  TermLex lex;
  TermSymType lval;
  int tok = 0;
  std::string_view before;  // lex.s before the current token
  size_t tokAt = 0;         // where the current token starts (the end for 0)
  size_t tokens = 0;        // read so far, the current one included

  Mode mode = Mode::First;
  Pterm* cur = nullptr;       // the term or expr just finished
  Pterm* left = nullptr;      // an operator's left operand, while its right one is read
  std::string_view op;        // that operator
  Pterm* ruleHead = nullptr;  // of the clause whose body is being read

  // What a term could have started with where the current one began, and
  // where the last name was taken. A character outside the language is an
  // empty name that consumes nothing; the parse takes the first one as a
  // term and stops at the second, at the same place, and the message then
  // says what the first one stood for.
  unsigned termExpect = kExpectName;
  unsigned nameExpect = kExpectName;
  size_t nameAt = 0;
  bool nameEmpty = false;

  std::vector<Frame> frames;
  std::vector<Pterm*> pending;  // finished arguments of the open frames
};

void Parser::next() {
  before = lex.s;
  tok = lex.Lex(lval);
  ++tokens;
  tokAt = tok == 0 ? input.size() : input.size() - skipBlank(before).size();
  if (tok == NAME && tokAt < input.size() && input[tokAt] == '"')
    notes.push_back({ParseNote::Kind::Quoted, tokAt, lval.name.size() + 2});
  auto digit = [&](size_t i) { return i < input.size() && input[i] >= '0' && input[i] <= '9'; };
  if (tok == '.' && tokAt > 0 && digit(tokAt - 1) && digit(tokAt + 1))
    notes.push_back({ParseNote::Kind::DecimalPoint, tokAt, 1});
}

Step Parser::fail(unsigned expected) {
  lex.Error("syntax error");
  size_t at = tokenStart();
  // A decimal point that stops the parse is the error itself.
  if (!notes.empty() && notes.back().offset == at && tok == '.') notes.pop_back();
  bool emptyName = tok == NAME && lval.name.empty();
  if (emptyName && nameEmpty && nameAt == at) expected = nameExpect;
  SyntaxError::Kind kind = SyntaxError::Kind::Unexpected;
  if (tok == 0) {
    at = lastTokenEnd();
    if (tokens == 1) kind = SyntaxError::Kind::Empty;
  }
  size_t length = tok == 0 ? 0 : input.size() - lex.s.size() - tokAt;
  error = SyntaxError{kind, query, at, tok, length, expected};
  return Step::Failed;
}

Kind Parser::run() {
  next();
  for (Step step = start();;) {
    switch (step) {
      case Step::Term:
        step = term();
        break;
      case Step::Infix:
        step = infix();
        break;
      case Step::ExprEnd:
        step = exprEnd();
        break;
      case Step::Rule:
        step = rule();
        break;
      case Step::Rules:
        return Kind::Rules;
      case Step::Goals:
        return Kind::Goals;
      case Step::Failed:
        return Kind::Failed;
    }
  }
}

// start -> terms | rules: a directive can only be rules; anything else is
// decided after the first expr.
Step Parser::start() {
  if (tok == IMPL) {
    mode = Mode::Body;
    next();
  } else {
    termExpect = query ? kExpectName : kExpectName | kExpectImpl;
  }
  return Step::Term;
}

// rules -> rule | rules rule: after a full stop, the next rule or the end.
Step Parser::rule() {
  next();
  if (tok == 0) return Step::Rules;
  return ruleStart();
}

// rule -> IMPL terms '.' starts with ":-"; the other two with their head.
Step Parser::ruleStart() {
  if (tok == IMPL) {
    mode = Mode::Body;
    next();
  } else {
    mode = Mode::Head;
    termExpect = kExpectName | kExpectImpl;
  }
  return Step::Term;
}

// terms -> terms ',' expr | expr, after an expr of a list closed by `end`:
// the expr joins the list and a comma asks for the next. Nothing when
// `end` closes the list.
std::optional<Step> Parser::item(int end, unsigned expectEnd, std::vector<Pterm*>& items) {
  if (tok != ',' && tok != end) return fail(kExpectComma | expectEnd);
  items.push_back(cur);
  if (tok != ',') return std::nullopt;
  next();
  return Step::Term;
}

// rule -> expr '.' | expr IMPL terms '.', after the head.
Step Parser::head() {
  if (tok == '.') {
    addRule(cur);
    return Step::Rule;
  }
  if (tok != IMPL) return fail(kExpectDot | kExpectImpl);
  ruleHead = cur;
  mode = Mode::Body;
  next();
  return Step::Term;
}

// rule -> expr IMPL terms '.' | IMPL terms '.', after each body goal.
Step Parser::body() {
  if (std::optional<Step> s = item('.', kExpectDot, top)) return *s;
  addRule(ruleHead);
  ruleHead = nullptr;
  return Step::Rule;
}

// start -> terms | rules, after the first expr: "," or the end make it a
// goal list, "." or ":-" a rule.
Step Parser::first() {
  if (tok == ',' || tok == 0) {
    mode = Mode::Query;
    return goals();
  }
  if (tok == '.' || tok == IMPL) {
    mode = Mode::Head;
    return head();
  }
  return fail(query ? kExpectComma | kExpectEnd : kExpectDot | kExpectImpl);
}

// start -> terms, with terms -> terms ',' expr: after each goal.
Step Parser::goals() {
  if (std::optional<Step> s = item(0, kExpectEnd, top)) return *s;
  return Step::Goals;
}

// term -> NAME '(' terms ')' | NAME
Step Parser::term() {
  if (tok != NAME) return fail(termExpect);
  nameExpect = termExpect;
  nameAt = tokenStart();
  nameEmpty = lval.name.empty();
  termExpect = kExpectName;
  std::string_view name = lval.name;
  next();
  if (tok != '(') return finished(make(name, {}));
  frames.push_back({name, pending.size(), left, op});
  left = nullptr;
  next();
  return Step::Term;
}

// A term is complete: the right operand of a pending operator completes
// its expr; any other term may be the left operand of one.
Step Parser::finished(Pterm* t) {
  if (left) {
    cur = opTerm(op, left, t);
    left = nullptr;
    return Step::ExprEnd;
  }
  cur = t;
  return Step::Infix;
}

// expr -> term TERMOP term | term
Step Parser::infix() {
  if (tok != TERMOP) return Step::ExprEnd;
  left = cur;
  op = lval.name;
  next();
  return Step::Term;
}

// The list an expr belongs to: an argument list, or one at the top.
Step Parser::exprEnd() {
  if (!frames.empty()) return arguments();
  switch (mode) {
    case Mode::First:
      return first();
    case Mode::Query:
      return goals();
    case Mode::Head:
      return head();
    case Mode::Body:
      return body();
  }
  return Step::Failed;
}

// term -> NAME '(' terms ')', with terms -> terms ',' expr: after each
// argument.
Step Parser::arguments() {
  if (std::optional<Step> s = item(')', kExpectClose, pending)) return *s;
  Frame f = frames.back();
  frames.pop_back();
  Pterm* t = make(f.name, list(pending.data() + f.base, pending.size() - f.base));
  pending.resize(f.base);
  left = f.left;
  op = f.op;
  next();
  return finished(t);
}

// The refusal, if any, of a parse whose caller wanted goals (query) or
// rules.
std::optional<SyntaxError> refusal(const Parser& p, Kind k, bool query) {
  if (k == Kind::Failed) return p.error;
  if (k == (query ? Kind::Goals : Kind::Rules)) return std::nullopt;
  // Rules went wrong at the full stop that made them rules; a goal list
  // where rules were wanted lacks something after its last token.
  SyntaxError e{};
  e.kind = query ? SyntaxError::Kind::NotGoals : SyntaxError::Kind::NotRules;
  e.query = query;
  e.offset = query ? p.firstStop : p.lastTokenEnd();
  e.token = query ? '.' : 0;
  e.length = query ? 1 : 0;
  return e;
}

template <class T>
std::span<T*> keep(const std::vector<T*>& v, Region& r) {
  T** a = r.array<T*>(v.size());
  std::copy(v.begin(), v.end(), a);
  return {a, v.size()};
}

// A parse of the whole input as goals (query) or as rules; `take` moves
// what was read into the result's store when the parse succeeds.
template <class Result, class Take>
Result parse(std::string_view input, bool query, Take take) {
  Result res;
  res.store = std::make_shared<ParseStore>(input);
  Parser p(*res.store, query);
  Kind k = p.run();
  res.notes = std::move(p.notes);
  res.error = refusal(p, k, query);
  if (!res.error) take(res, p);
  return res;
}

}  // namespace

std::string SyntaxError::message() const {
  return query ? "syntax error in Query" : "syntax error in Rules";
}

RulesResult ParseRules(std::string_view input) {
  return parse<RulesResult>(input, false, [](RulesResult& res, const Parser& p) {
    res.rules = keep(p.rules, res.store->mem);
  });
}

GoalsResult ParseQuery(std::string_view input) {
  return parse<GoalsResult>(input, true, [](GoalsResult& res, const Parser& p) {
    res.goals = keep(p.top, res.store->mem);
  });
}

size_t NameOffset(const ParseStore& store, const Pterm* t) {
  return static_cast<size_t>(t->Name.data() - store.text.data());
}

SourcePos LineColumn(std::string_view input, size_t offset) {
  offset = std::min(offset, input.size());
  std::string_view before = input.substr(0, offset);
  size_t line = 1 + std::count(before.begin(), before.end(), '\n');
  size_t nl = before.rfind('\n');
  size_t column = nl == std::string_view::npos ? offset + 1 : offset - nl;
  return {line, column};
}

}  // namespace zelko
