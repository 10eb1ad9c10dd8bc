/*
 * Parses predicate text into a tree of nodes and evaluates that tree over a stack of key contexts.
 * ContextPredicate::parse runs Parser and keeps the root; matches_prefix hands it to eval with a
 * range of the stack, depth repeats that on shrinking prefixes, and text writes it back through
 * print. A null root stands for the empty predicate, so it is tested before the tree is used.
 */
#include <orv_gui/input/key_context.hpp>

#include <orv/stop.hpp>

#include <fmt/core.h>

#include <cctype>

namespace orv_gui {

// Ident uses only the name, Not only a, and the other kinds both a and b. Nodes are held as const,
// so copies of a predicate can share one tree.
struct ContextPredicate::Node {
  enum class Kind { Ident, Not, And, Or, Child } kind;
  std::string ident;
  std::shared_ptr<const Node> a, b;
};

namespace {

using NodeP = std::shared_ptr<const ContextPredicate::Node>;
using Kind = ContextPredicate::Node::Kind;

bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'; }

// Recursive descent with one method per precedence level, loosest first: child, disj, conj, unary,
// which returns to child inside parentheses. The loops group to the left, so A > B > C becomes (A
// > B) > C.
class Parser {
 public:
  explicit Parser(std::string_view t) : t_(t) {}

  orv::Result<NodeP> parse() {
    auto n = ORV_TRY(child());
    skip();
    // Without this check the rest of a text such as "A B" would be dropped silently instead of
    // reported as "unexpected B".
    if (p_ < t_.size()) return unexpected();
    return n;
  }

 private:
  void skip() {
    while (p_ < t_.size() && t_[p_] == ' ') ++p_;
  }
  bool eat(std::string_view tok) {
    skip();
    if (t_.substr(p_, tok.size()) == tok) {
      p_ += tok.size();
      return true;
    }
    return false;
  }
  orv::Unexpected unexpected() {
    skip();
    if (p_ >= t_.size()) return orv::fail(orv::ErrorKind::InvalidInput, "unexpected end");
    size_t e = p_ + 1;
    if (ident_char(t_[p_]))
      while (e < t_.size() && ident_char(t_[e])) ++e;
    else if (e < t_.size() && (t_[e] == '&' || t_[e] == '|'))
      ++e;
    return orv::fail(orv::ErrorKind::InvalidInput, "unexpected {}", t_.substr(p_, e - p_));
  }
  static NodeP make(Kind k, NodeP a, NodeP b = nullptr) {
    auto n = std::make_shared<ContextPredicate::Node>();
    n->kind = k;
    n->a = std::move(a);
    n->b = std::move(b);
    return n;
  }

  orv::Result<NodeP> child() {
    auto left = ORV_TRY(disj());
    while (eat(">")) {
      auto right = ORV_TRY(disj());
      left = make(Kind::Child, left, right);
    }
    return left;
  }
  orv::Result<NodeP> disj() {
    auto left = ORV_TRY(conj());
    while (eat("||")) {
      auto right = ORV_TRY(conj());
      left = make(Kind::Or, left, right);
    }
    return left;
  }
  orv::Result<NodeP> conj() {
    auto left = ORV_TRY(unary());
    while (eat("&&")) {
      auto right = ORV_TRY(unary());
      left = make(Kind::And, left, right);
    }
    return left;
  }
  orv::Result<NodeP> unary() {
    if (eat("!")) {
      auto inner = ORV_TRY(unary());
      return make(Kind::Not, inner);
    }
    if (eat("(")) {
      auto inner = ORV_TRY(child());
      if (!eat(")")) {
        skip();
        if (p_ >= t_.size()) return orv::fail(orv::ErrorKind::InvalidInput, "unbalanced parenthesis");
        return unexpected();
      }
      return inner;
    }
    skip();
    size_t s = p_;
    while (p_ < t_.size() && ident_char(t_[p_])) ++p_;
    if (s == p_) return unexpected();
    auto n = std::make_shared<ContextPredicate::Node>();
    n->kind = Kind::Ident;
    n->ident = std::string(t_.substr(s, p_ - s));
    return NodeP(n);
  }

  std::string_view t_;
  size_t p_ = 0;
};

// Evaluates over the stack entries [from, to).
bool eval(const ContextPredicate::Node& n, const KeyContextStack& s, size_t from, size_t to) {
  switch (n.kind) {
    case Kind::Ident:
      for (size_t i = from; i < to; ++i)
        if (s[i].contains(n.ident)) return true;
      return false;
    case Kind::Not:
      return !eval(*n.a, s, from, to);
    case Kind::And:
      return eval(*n.a, s, from, to) && eval(*n.b, s, from, to);
    case Kind::Or:
      return eval(*n.a, s, from, to) || eval(*n.b, s, from, to);
    // Each side gets at least one entry, so A > A fails on a stack of one A and holds on two,
    // split at k = 1.
    case Kind::Child:
      // A holds above some element and B among the elements below it.
      for (size_t k = from + 1; k < to; ++k)
        if (eval(*n.a, s, from, k) && eval(*n.b, s, k, to)) return true;
      return false;
  }
  return false;
}

// The operand is parenthesized when it binds looser than outer. Passing prec + 1 on the right
// keeps the tree's shape: A || (B || C) keeps its parentheses, while (A || B) || C is written
// without them.
void print(const ContextPredicate::Node& n, std::string& out, int outer) {
  int prec = n.kind == Kind::Child ? 0 : n.kind == Kind::Or ? 1 : n.kind == Kind::And ? 2 : 3;
  bool paren = prec < outer;
  if (paren) out += '(';
  switch (n.kind) {
    case Kind::Ident:
      out += n.ident;
      break;
    case Kind::Not:
      out += '!';
      print(*n.a, out, 3);
      break;
    case Kind::And:
    case Kind::Or:
    case Kind::Child:
      print(*n.a, out, prec);
      out += n.kind == Kind::And ? " && " : n.kind == Kind::Or ? " || " : " > ";
      print(*n.b, out, prec + 1);
      break;
  }
  if (paren) out += ')';
}

}  // namespace

orv::Result<ContextPredicate> ContextPredicate::parse(std::string_view text) {
  ContextPredicate p;
  bool blank = true;
  for (char c : text)
    if (c != ' ') blank = false;
  if (blank) return p;
  Parser parser(text);
  p.root_ = ORV_TRY(parser.parse());
  return p;
}

bool ContextPredicate::matches_prefix(const KeyContextStack& stack, size_t n) const {
  if (!root_) return true;
  return eval(*root_, stack, 0, n);
}

// Starts from the whole stack and drops entries from the focused end while the predicate still
// holds. For B over [A, B, C], prefix 2 holds and prefix 1 fails, giving 2; !X with no X declared
// holds down to the empty prefix, giving 0.
int ContextPredicate::depth(const KeyContextStack& stack) const {
  if (!root_) return 0;
  if (!matches(stack)) return -1;
  size_t d = stack.size();
  while (d > 0 && matches_prefix(stack, d - 1)) --d;
  return static_cast<int>(d);
}

std::string ContextPredicate::text() const {
  std::string out;
  if (root_) print(*root_, out, 0);
  return out;
}

ContextPredicate fixed_predicate(std::string_view text) {
  auto r = ContextPredicate::parse(text);
  if (!r) orv::stop(fmt::format("bad key context {}: {}", text, r.error().message()));
  return std::move(*r);
}

}  // namespace orv_gui
