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
#include "parser/parser.h"

#include <algorithm>
#include <vector>

#include "parser/lexer.h"

namespace zelko {

namespace {

enum class Kind { Failed, Rules, Goals };

// Which top-level list the current expr belongs to.
enum class Mode {
  First,  // the first expr of the input: a goal, a head, or a whole query
  Query,  // after "goal ,": only goals follow
  Head,   // a rule's head, once the input is known to be rules
  Body,   // the goals after ":-" of a clause or a directive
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
  explicit Parser(ParseStore& store) : store(store), input(store.text) { lex.s = input; }

  Kind run();

  std::vector<Prule*> rules;
  std::vector<Pterm*> top;  // goals of the query or of the current body
  size_t errorOffset = 0;

 private:
  void next() {
    before = lex.s;
    tok = lex.Lex(lval);
  }

  Kind fail() {
    lex.Error("syntax error");
    errorOffset = input.size() - skipBlank(before).size();
    return Kind::Failed;
  }

  Pterms list(Pterm* const* first, size_t n) {
    Pterm** a = store.mem.array<Pterm*>(n);
    std::copy(first, first + n, a);
    return Pterms(a, n);
  }
  Pterm* term(std::string_view name, Pterms args) { return store.mem.make<Pterm>(Pterm{name, args}); }
  Pterm* opTerm(std::string_view op, Pterm* l, Pterm* r) {
    Pterm* args[2] = {l, r};
    return term(op, list(args, 2));
  }
  void addRule(Pterm* head) {
    rules.push_back(store.mem.make<Prule>(Prule{head, list(top.data(), top.size())}));
    top.clear();
  }

  ParseStore& store;
  std::string_view input;
  TermLex lex;
  TermSymType lval;
  int tok = 0;
  std::string_view before;  // lex.s before the current token

  std::vector<Frame> frames;
  std::vector<Pterm*> pending;  // finished arguments of the open frames
};

Kind Parser::run() {
  enum class State { Expr, AfterLeft, AfterExpr, AfterRule };
  State state = State::Expr;
  Mode mode = Mode::First;
  Pterm* head = nullptr;  // of the clause whose body is being read
  Pterm* cur = nullptr;   // the term or expr just finished

  next();
  if (tok == IMPL) {
    mode = Mode::Body;
    next();
  }
  for (;;) {
    switch (state) {
      case State::Expr: {  // tok starts a term
        if (tok != NAME) return fail();
        std::string_view name = lval.name;
        next();
        if (tok == '(') {
          frames.push_back({name, pending.size(), nullptr, {}});
          next();
          break;
        }
        cur = term(name, {});
        state = State::AfterLeft;
        break;
      }

      case State::AfterLeft:  // cur is a term that may be an operator's left operand
        state = State::AfterExpr;
        if (tok == TERMOP) {
          std::string_view op = lval.name;
          Pterm* left = cur;
          next();
          if (tok != NAME) return fail();
          std::string_view name = lval.name;
          next();
          if (tok == '(') {
            frames.push_back({name, pending.size(), left, op});
            next();
            state = State::Expr;
            break;
          }
          cur = opTerm(op, left, term(name, {}));
        }
        break;

      case State::AfterExpr:  // cur is a finished expr; tok follows it
        if (!frames.empty()) {
          if (tok != ',' && tok != ')') return fail();
          pending.push_back(cur);
          if (tok == ',') {
            next();
            state = State::Expr;
            break;
          }
          Frame f = frames.back();
          frames.pop_back();
          Pterm* t = term(f.name, list(pending.data() + f.base, pending.size() - f.base));
          pending.resize(f.base);
          next();
          if (f.left) {
            cur = opTerm(f.op, f.left, t);
          } else {
            cur = t;
            state = State::AfterLeft;
          }
          break;
        }
        switch (mode) {
          case Mode::First:
          case Mode::Query:
            if (tok == ',' || tok == 0) {
              top.push_back(cur);
              if (tok == 0) return Kind::Goals;
              mode = Mode::Query;
              next();
              state = State::Expr;
              break;
            }
            if (mode == Mode::Query) return fail();
            [[fallthrough]];
          case Mode::Head:
            if (tok == '.') {
              addRule(cur);
              state = State::AfterRule;
            } else if (tok == IMPL) {
              head = cur;
              mode = Mode::Body;
              next();
              state = State::Expr;
            } else {
              return fail();
            }
            break;
          case Mode::Body:
            if (tok != ',' && tok != '.') return fail();
            top.push_back(cur);
            if (tok == '.') {
              addRule(head);
              head = nullptr;
              state = State::AfterRule;
            } else {
              next();
              state = State::Expr;
            }
            break;
        }
        break;

      case State::AfterRule:
        next();
        if (tok == 0) return Kind::Rules;
        if (tok == IMPL) {
          mode = Mode::Body;
          next();
        } else {
          mode = Mode::Head;
        }
        state = State::Expr;
        break;
    }
  }
}

}  // namespace

RulesResult ParseRules(std::string_view input) {
  RulesResult res;
  res.store = std::make_shared<ParseStore>(input);
  Parser p(*res.store);
  Kind k = p.run();
  if (k != Kind::Rules) {
    res.error = "syntax error in Rules";
    res.errorOffset = k == Kind::Failed ? p.errorOffset : input.size();
    return res;
  }
  Prule** a = res.store->mem.array<Prule*>(p.rules.size());
  std::copy(p.rules.begin(), p.rules.end(), a);
  res.rules = Prules(a, p.rules.size());
  return res;
}

GoalsResult ParseQuery(std::string_view input) {
  GoalsResult res;
  res.store = std::make_shared<ParseStore>(input);
  Parser p(*res.store);
  Kind k = p.run();
  if (k != Kind::Goals) {
    res.error = "syntax error in Query";
    res.errorOffset = k == Kind::Failed ? p.errorOffset : input.size();
    return res;
  }
  Pterm** a = res.store->mem.array<Pterm*>(p.top.size());
  std::copy(p.top.begin(), p.top.end(), a);
  res.goals = Pterms(a, p.top.size());
  return res;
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
