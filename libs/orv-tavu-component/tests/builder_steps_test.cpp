// The setters that take the application's handlers: a second handler replaces the first and the
// first, with what it captured, is released at once, for a menu entry and for a button.
#include <orv_tavu_component/buttons/button.hpp>
#include <orv_tavu_component/menus/model.hpp>

#include <gtest/gtest.h>

#include <memory>

namespace orv_tavu_component {
namespace {

TEST(BuilderSteps, ASecondHandlerReleasesTheFirstAtOnce) {
  struct Case {
    const char* what;
    std::function<std::function<void()>(std::shared_ptr<int> captured)> set_twice;
  } cases[] = {
      {"menu entry",
       [](std::shared_ptr<int> captured) -> std::function<void()> {
         auto item = std::make_shared<menus::MenuItem>(
             menus::with_handler(menus::MenuItem("Copy"), [captured](orv_gui::Window&, orv_gui::App&) {}));
         return [item] { *item = menus::with_handler(std::move(*item), [](orv_gui::Window&, orv_gui::App&) {}); };
       }},
      {"button",
       [](std::shared_ptr<int> captured) -> std::function<void()> {
         auto b = std::make_shared<buttons::Button>(buttons::Button("clear", "Clear")
                                                        .on_click([captured](const orv_gui::ClickEvent&, orv_gui::Window&,
                                                                             orv_gui::App&) {}));
         return [b] {
           *b = buttons::Button(std::move(*b).on_click([](const orv_gui::ClickEvent&, orv_gui::Window&, orv_gui::App&) {}));
         };
       }},
  };
  for (const Case& c : cases) {
    auto captured = std::make_shared<int>(7);
    std::weak_ptr<int> seen = captured;
    std::function<void()> second = c.set_twice(std::move(captured));
    EXPECT_FALSE(seen.expired()) << c.what << ": the first handler holds what it captured";
    second();
    EXPECT_TRUE(seen.expired()) << c.what << ": replaced, the first handler is gone";
  }
}

}  // namespace
}  // namespace orv_tavu_component
