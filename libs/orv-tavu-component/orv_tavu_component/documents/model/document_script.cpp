/*
 * Carries out one script line against a live document and returns the text to print for it. Lines
 * that the script knows itself are handled first, and one that changes the document is followed by
 * a settle, so the next line sees the finished result; anything else goes to the command parser. A
 * line that cannot be understood changes nothing and comes back as a message. For a parsed command
 * the printed code is the last refusal heard while settling, or else the immediate answer.
 */
#include <orv_tavu_component/documents/model/document_script.hpp>

#include <orv_tavu_component/documents/document/drive.hpp>

#include <fmt/core.h>

#include <charconv>
#include <optional>

namespace orv_tavu_component::documents::model {

namespace {

using Cx = MarkdownDocument::Cx;

std::optional<size_t> number(std::string_view s) {
  size_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole string has to be digits: "12x" stops short of the end, and an empty string or a
  // number too large for size_t sets an error, so all three give none.
  if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

std::string unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      // An unknown escape yields its second character, so a doubled backslash types one, and a
      // lone backslash at the end fails the test above and stays as it is.
      out += n == 'n' ? '\n' : n == 'r' ? '\r' : n == 't' ? '\t' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::optional<ViewMode> mode_named(std::string_view name) {
  // The bound has to match the number of view modes: view_mode_name indexes a table of four names
  // with it.
  for (uint8_t m = 0; m < 4; ++m) {
    if (view_mode_name(static_cast<ViewMode>(m)) == name) return static_cast<ViewMode>(m);
  }
  return std::nullopt;
}

std::string outcome_text(const std::string& name, uint8_t code) {
  if (code == document::kDone) return fmt::format("{}: {} done", name, code);
  return fmt::format("{}: {} {}", name, code, document::refusal_name(static_cast<document::Refusal>(code)));
}

}  // namespace

std::string marked_document(const MarkdownDocument& doc, const orv_gui::App& app) {
  document::CommandText t = doc.command_text(app);
  return document::render_marked(document::MarkedText{t.text, t.selection_start, t.selection_end});
}

std::string DocumentScript::step(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  size_t space = line.find(' ');
  std::string_view word = line.substr(0, space);
  std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
  std::string out;
  auto run = [&](auto f) {
    doc_.update(*app_, [&](MarkdownDocument& d, Cx& cx) { f(d, cx); });
    settle_();
  };
  if (word.empty() || word.starts_with("#")) return {};
  if (word == "print") return marked_document(doc_.read(*app_), *app_);
  if (word == "open") {
    std::string_view index_text = rest.substr(0, rest.find(' '));
    std::string_view how = rest.size() > index_text.size() ? rest.substr(index_text.size() + 1) : "first";
    auto index = number(index_text);
    OpenTarget where = target::First{};
    if (how == "last") where = target::Last{};
    else if (how.starts_with("byte ") && number(how.substr(5))) where = target::Byte{*number(how.substr(5))};
    else if (how != "first") index.reset();
    // A bad place has cleared the index by now, so it shares this message with a bad number.
    if (!index) return fmt::format("open: {} is no block and place", rest);
    run([&](MarkdownDocument& d, Cx& cx) { d.open_block(true, *index, where, cx); });
    return {};
  }
  if (word == "append") {
    run([&](MarkdownDocument& d, Cx& cx) { d.open_block(false, 0, target::Last{}, cx); });
    return {};
  }
  if (word == "type" || word == "move") {
    const MarkdownDocument& d = doc_.read(*app_);
    if (!d.open.input) return fmt::format("{}: nothing is open", word);
    std::string typed = unescape(rest);
    auto at = number(rest);
    // Typing needs no number, so `at` is checked for "move" alone; the update below dereferences
    // it in that case only. The end of the text itself is a valid place.
    if (word == "move" && (!at || *at > d.open.input->read(*app_).text().size())) {
      return fmt::format("move: {} is no byte of the open text", rest);
    }
    d.open.input->update(*app_, [&](forms::text::TextInput& in, orv_gui::Context<forms::text::TextInput>& c) {
      if (word == "type") in.replace_range(in.selected_range(), typed, false, c);
      else in.select_range({*at, *at}, c);
    });
    settle_();
    return {};
  }
  if (word == "close") {
    run([&](MarkdownDocument& d, Cx& cx) { d.write_back(cx); });
    return {};
  }
  if (word == "discard") {
    run([&](MarkdownDocument& d, Cx& cx) { d.discard_open_block(cx); });
    return {};
  }
  if (word == "mode") {
    auto m = mode_named(rest);
    if (!m) return fmt::format("mode: {} is no mode", rest);
    run([&](MarkdownDocument& d, Cx& cx) { d.set_mode(*m, cx); });
    return {};
  }
  if (word == "caret" || word == "select") {
    std::string_view first = rest.substr(0, rest.find(' '));
    auto a = number(first);
    // A caret is a selection with both ends at the same number; "select 5" without a second number
    // parses an empty string and is refused.
    auto b = word == "caret" ? a : number(rest.size() > first.size() ? rest.substr(first.size() + 1) : "");
    size_t len = doc_.read(*app_).source.read(*app_).text().size();
    if (!a || !b || *a > len || *b > len) return fmt::format("{}: {} lies outside the text", word, rest);
    run([&](MarkdownDocument& d, Cx& cx) {
      d.source.update(cx, [&](editor::CodeEditor& e, editor::CodeEditor::Cx& c) { e.select_range({*a, *b}, c); });
    });
    return {};
  }
  if (word == "undo" || word == "redo") {
    run([&](MarkdownDocument& d, Cx& cx) {
      // The open block's typing reaches the source before the editor steps back or forward, as
      // undo and redo here act on the source alone.
      d.write_back(cx);
      d.source.update(cx, [&](editor::CodeEditor& e, editor::CodeEditor::Cx& c) {
        if (word == "undo") e.undo(c);
        else e.redo(c);
      });
    });
    return {};
  }
  auto c = document::parse_command(line);
  if (!c) return fmt::format("unknown line: {}", line);
  uint8_t code = 0;
  std::vector<document::Refusal> later;
  // The subscription refers to `later` on this stack frame and has to live until settle_ has run,
  // because a refusal of the background job is sent as an event after the command has already
  // answered kDone.
  orv_gui::Subscription heard = app_->subscribe<DocumentEvent>(
      doc_, [&](orv_gui::Entity<MarkdownDocument>, const DocumentEvent& e, orv_gui::App&) {
        if (const auto* r = std::get_if<event::Refused>(&e)) later.push_back(r->refusal);
      });
  doc_.update(*app_, [&](MarkdownDocument& d, Cx& cx) {
    switch (c->family) {
      case document::CommandFamily::Block:
        code = d.block_command(document::BlockCommand{static_cast<document::BlockCommandKind>(c->value), c->level}, cx);
        break;
      case document::CommandFamily::Table: code = d.table_command(static_cast<document::TableCommand>(c->value), cx); break;
      case document::CommandFamily::Format: code = d.format_command(static_cast<document::InlineFormat>(c->value), cx); break;
      case document::CommandFamily::DeleteImage: code = d.delete_image(c->position, cx); break;
    }
  });
  settle_();
  // A refusal that comes with the job's result replaces the accepting answer.
  if (!later.empty()) code = static_cast<uint8_t>(later.back());
  return outcome_text(document::command_name(*c), code);
}

}  // namespace orv_tavu_component::documents::model
