// A test window whose root view renders what the test gives it, with text measured by the fake
// measurer (8 px a character, 16 px lines), for the element tests.
#pragma once

#include "layout_fake_measurer.hpp"

#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/runtime/test_app.hpp>
#include <orv_gui/window/window.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace orv_gui::testing {

// Gives tests fake text and a window whose content each test can swap. The fixture installs the
// measurer and the line breaker as one global, then opens a window whose view calls `content` at
// every render, so a test sets `content` and calls `draw()` to get the resulting frame. Both text
// functions count bytes, 8 px each, and drop the spaces between words.
inline std::shared_ptr<Measurer> fake_text(const std::string& text, const TextStyle& style) {
  std::vector<float> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(8.0f * static_cast<float>(w.size()));
  return std::make_shared<FakeMeasurer>(words, 16, style.white_space == WhiteSpace::NoWrap);
}

// The lines the fake measurer breaks a text into at a width.
inline std::vector<std::string> fake_lines(Frame&, const std::string& text, const TextStyle&, Bounds b) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  for (std::string w; in >> w;) {
    // The line's first word is taken at any width. With 40 px, "aaa bbb" breaks, as 6 * 8 = 48 is
    // more than 40.01; with 48 px it stays one line, "aaabbb".
    if (!line.empty() && 8.0f * static_cast<float>(line.size() + w.size()) > b.size.width + 0.01f) {
      lines.push_back(line);
      line.clear();
    }
    line += w;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

struct Scripted {
  std::function<AnyElement(Window&, Context<Scripted>&)> render_fn;
  AnyElement render(Window& w, Context<Scripted>& cx) { return render_fn ? render_fn(w, cx) : empty_element(); }
};

struct ElementFixture : ::testing::Test {
  TestAppContext cx;
  Window* window = nullptr;
  std::optional<Entity<Scripted>> root;
  std::function<AnyElement(Window&, App&)> content;

  void SetUp() override {
    install_element_frames();
    cx.app().set_global(ElementText{fake_text, fake_lines});
    window = open(Size{400, 300});
  }

  Window* open(Size size) {
    WindowOptions o;
    o.size = size;
    auto h = open_window(cx.app(), o, [this](Window&, App& app) -> std::optional<AnyView> {
      auto e = app.new_entity<Scripted>([this](Context<Scripted>&) {
        // `content` is looked up at render time, so it may be set after the window is open; unset,
        // the window draws an empty element.
        return Scripted{[this](Window& w, Context<Scripted>& c) { return content ? content(w, c) : empty_element(); }};
      });
      // Later windows leave `root` alone, so `scope()` keeps naming the first window's view.
      if (!root) root = e;
      return AnyView(e);
    });
    EXPECT_TRUE(h.has_value());
    return find_open_window(cx.app(), h->window_id());
  }

  const Frame& draw() {
    window->draw();
    return window->last_frame();
  }
  std::string scope() const { return ElementId::view_scope(root->entity_id()).debug(); }
};

}  // namespace orv_gui::testing
