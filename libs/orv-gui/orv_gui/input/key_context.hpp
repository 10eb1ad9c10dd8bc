// Key contexts that elements declare ("OrvInput", "MarkdownDocument") and the predicates bindings
// carry: identifiers, "A > B" (B's element is a descendant of A's), "&&", "||", "!", parentheses.
// "&&" binds tighter than "||", and ">" is the loosest: "A > B || C" is "A > (B || C)".
#pragma once

#include <orv/result.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv_gui {

// The identifiers one element declares (usually one).
struct KeyContext {
  std::vector<std::string> names;
  KeyContext() = default;
  KeyContext(std::string_view name) : names{std::string(name)} {}  // NOLINT: implicit by design
  KeyContext(const char* name) : names{std::string(name)} {}       // NOLINT: implicit by design
  KeyContext(std::initializer_list<std::string_view> ns) {
    for (auto n : ns) names.emplace_back(n);
  }
  bool contains(std::string_view n) const {
    for (const auto& x : names)
      if (x == n) return true;
    return false;
  }
};

// The declared contexts along the focus path, root first.
using KeyContextStack = std::vector<KeyContext>;

class ContextPredicate {
 public:
  // The empty predicate, which matches everywhere.
  ContextPredicate() = default;
  // Errors: "unexpected {token}", "unexpected end", "unbalanced parenthesis".
  static orv::Result<ContextPredicate> parse(std::string_view text);

  bool is_empty() const { return root_ == nullptr; }
  // True when the predicate holds for the whole stack: identifiers look at every element of it.
  bool matches(const KeyContextStack& stack) const { return matches_prefix(stack, stack.size()); }
  // How deep the binding's reason lies: the smallest n such that the predicate holds for every
  // prefix of at least n entries (0 for the empty predicate); -1 when it does not hold at all.
  int depth(const KeyContextStack& stack) const;

  std::string text() const;

  struct Node;

 private:
  bool matches_prefix(const KeyContextStack& stack, size_t n) const;
  std::shared_ptr<const Node> root_;
};

// A fixed predicate text of the program: one that does not parse stops the program with
// "bad key context {text}: {error}".
ContextPredicate fixed_predicate(std::string_view text);

}  // namespace orv_gui
