// The accessibility tree through Qt's interfaces, as a screen reader queries it: the window root
// from Qt's own lookup, roles, names, descriptions, states, a masked field without its value, and
// the events a frame's changes send (an alert for a new alert notice).
#include <orv_gui/platform/a11y_qt.hpp>
#include <orv_gui/platform/paint_qpainter.hpp>

#include <QAccessibleEvent>
#include <QGuiApplication>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orv_gui {
namespace {

// Events the bridge sends: type and the object's name.
std::vector<std::pair<QAccessible::Event, std::string>>& heard() {
  static std::vector<std::pair<QAccessible::Event, std::string>> v;
  return v;
}

void record(QAccessibleEvent& e) {
  QAccessibleInterface* i = e.accessibleInterface();
  heard().emplace_back(e.type(), i ? i->text(QAccessible::Name).toStdString() : std::string("?"));
}

struct A11yQt : ::testing::Test {
  void SetUp() override {
    qt::ensure_gui_application();
    QAccessible::setActive(true);
    heard().clear();
    window_ = std::make_unique<QWindow>();  // after the application exists
    window_->setTitle(QStringLiteral("notes.md"));
    window_->setGeometry(100, 50, 400, 300);
  }
  void TearDown() override {
    window_.reset();
  }

  // A window with a dialog holding a masked field, a switch, a disabled button and `extra`.
  static A11yTree tree(std::vector<A11yNode> extra = {}) {
    A11yTree t;
    auto add = [&](uint32_t parent, std::string key, A11yInfo info) {
      auto idx = static_cast<uint32_t>(t.nodes.size());
      A11yNode n;
      n.key = std::move(key);
      n.info = std::move(info);
      n.parent = parent;
      if (parent != kNoA11yNode) t.nodes[parent].children.push_back(idx);
      t.nodes.push_back(std::move(n));
      return idx;
    };
    A11yInfo w;
    w.role = A11yRole::Window;
    w.name = "notes.md";
    add(kNoA11yNode, "", w);
    A11yInfo dialog;
    dialog.role = A11yRole::Dialog;
    dialog.name = "Unlock";
    dialog.description = "Type the password of the vault";
    uint32_t d = add(0, "dialog", dialog);
    A11yInfo pw;
    pw.role = A11yRole::TextField;
    pw.name = "Password";
    pw.value = "hunter2";
    pw.masked = true;
    uint32_t f = add(d, "dialog/pw", pw);
    t.nodes[f].focusable = true;
    t.nodes[f].focused = true;
    t.nodes[f].bounds = Bounds{Point{10, 20}, Size{200, 24}};
    A11yInfo sw;
    sw.role = A11yRole::Switch;
    sw.name = "Remember";
    sw.toggled = true;
    add(d, "dialog/remember", sw);
    A11yInfo ok;
    ok.role = A11yRole::Button;
    ok.name = "Unlock";
    ok.description = "Unavailable";
    ok.disabled = true;
    add(d, "dialog/ok", ok);
    for (auto& n : extra) {
      n.parent = 0;
      t.nodes[0].children.push_back(static_cast<uint32_t>(t.nodes.size()));
      t.nodes.push_back(std::move(n));
    }
    return t;
  }

  std::unique_ptr<QWindow> window_;
};

TEST_F(A11yQt, ReadersSeeTheElements) {
  platform::A11yBridge bridge(window_.get());
  bridge.update(tree());
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window_.get());
  ASSERT_TRUE(root);
  EXPECT_EQ(root, bridge.root());
  EXPECT_EQ(root->role(), QAccessible::Window);
  EXPECT_EQ(root->text(QAccessible::Name), QStringLiteral("notes.md"));
  ASSERT_EQ(root->childCount(), 1);

  QAccessibleInterface* dialog = root->child(0);
  ASSERT_TRUE(dialog && dialog->isValid());
  EXPECT_EQ(dialog->role(), QAccessible::Dialog);
  EXPECT_EQ(dialog->text(QAccessible::Name), QStringLiteral("Unlock"));
  EXPECT_EQ(dialog->text(QAccessible::Description), QStringLiteral("Type the password of the vault"));
  EXPECT_EQ(dialog->parent(), root);
  ASSERT_EQ(dialog->childCount(), 3);

  QAccessibleInterface* pw = dialog->child(0);
  EXPECT_EQ(pw->role(), QAccessible::EditableText);
  EXPECT_EQ(pw->text(QAccessible::Name), QStringLiteral("Password"));
  EXPECT_TRUE(pw->text(QAccessible::Value).isEmpty()) << "a masked field's value never leaves it";
  EXPECT_TRUE(pw->state().passwordEdit);
  EXPECT_TRUE(pw->state().focused);
  EXPECT_EQ(pw->parent(), dialog);
  EXPECT_EQ(dialog->indexOfChild(pw), 0);
  EXPECT_EQ(root->focusChild(), pw);
  EXPECT_EQ(dialog->child(0), pw) << "one interface per element";

  QAccessibleInterface* sw = dialog->child(1);
  EXPECT_EQ(sw->role(), QAccessible::Button);
  EXPECT_TRUE(sw->state().checkable);
  EXPECT_TRUE(sw->state().checked);

  QAccessibleInterface* ok = dialog->child(2);
  EXPECT_EQ(ok->role(), QAccessible::Button);
  EXPECT_TRUE(ok->state().disabled);
  EXPECT_EQ(ok->text(QAccessible::Description), QStringLiteral("Unavailable"));

  // Bounds in screen coordinates: the window's origin plus the element's place.
  QPoint origin = window_->mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(pw->rect(), QRect(origin.x() + 10, origin.y() + 20, 200, 24));
  EXPECT_EQ(dialog->childAt(origin.x() + 15, origin.y() + 25), pw);
}

// Qt's own application object lists only windows that name their root themselves; readers walk
// down from the application, so it must list ours, and only while they have a bridge.
TEST_F(A11yQt, TheApplicationHoldsBridgedWindows) {
  QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
  ASSERT_TRUE(app);
  EXPECT_EQ(app->role(), QAccessible::Application);
  const int before = app->childCount();
  {
    platform::A11yBridge bridge(window_.get());
    bridge.update(tree());
    QAccessibleInterface* root = bridge.root();
    EXPECT_EQ(app->childCount(), before + 1);
    int i = app->indexOfChild(root);
    ASSERT_GE(i, 0);
    EXPECT_EQ(app->child(i), root);
    EXPECT_EQ(root->parent(), app);
    // The reader asks the application where the keyboard focus is: the focused field.
    window_->show();
    window_->requestActivate();
    for (int i = 0; i < 50 && QGuiApplication::focusWindow() != window_.get(); ++i)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(QGuiApplication::focusWindow(), window_.get());
    EXPECT_EQ(app->focusChild(), root->child(0)->child(0));
  }
  EXPECT_EQ(app->childCount(), before) << "a window without a bridge is not listed";

  // Named by the application id its windows set, not by the layer's generic name.
  const QString id = QGuiApplication::desktopFileName();
  QGuiApplication::setDesktopFileName(QStringLiteral("orv-test-notes"));
  EXPECT_EQ(app->text(QAccessible::Name), QStringLiteral("orv-test-notes"));
  QGuiApplication::setDesktopFileName(id);
}

TEST_F(A11yQt, RolesOfEveryKind) {
  const std::pair<A11yRole, QAccessible::Role> cases[] = {
      {A11yRole::Window, QAccessible::Window},         {A11yRole::Dialog, QAccessible::Dialog},
      {A11yRole::Button, QAccessible::Button},         {A11yRole::Switch, QAccessible::Button},
      {A11yRole::CheckBox, QAccessible::CheckBox},     {A11yRole::RadioButton, QAccessible::RadioButton},
      {A11yRole::Menu, QAccessible::PopupMenu},        {A11yRole::MenuItem, QAccessible::MenuItem},
      {A11yRole::Alert, QAccessible::AlertMessage},    {A11yRole::Status, QAccessible::StatusBar},
      {A11yRole::TextField, QAccessible::EditableText}, {A11yRole::StaticText, QAccessible::StaticText},
      {A11yRole::Group, QAccessible::Grouping},
  };
  for (auto [ours, qt] : cases) EXPECT_EQ(platform::qt_role(ours), qt) << a11y_role_name(ours);
}

TEST_F(A11yQt, NoticesAreLiveRegions) {
  platform::A11yBridge bridge(window_.get());
  bridge.set_event_sink(record);
  bridge.update(tree());
  heard().clear();

  A11yNode alert;
  alert.key = "toast";
  alert.info.role = A11yRole::Alert;
  alert.info.name = "Saving failed";
  bridge.update(tree({alert}));
  auto has = [](QAccessible::Event type, const std::string& name) {
    for (const auto& [t, n] : heard())
      if (t == type && n == name) return true;
    return false;
  };
  EXPECT_TRUE(has(QAccessible::Alert, "Saving failed"));
  QAccessibleInterface* toast = bridge.root()->child(1);
  ASSERT_TRUE(toast);
  EXPECT_EQ(toast->role(), QAccessible::AlertMessage);

  // The same alert in the next frame is not announced again.
  heard().clear();
  bridge.update(tree({alert}));
  EXPECT_TRUE(heard().empty());

  // A status notice: shown politely, and its new text announced as a name change.
  A11yNode status;
  status.key = "status";
  status.info.role = A11yRole::Status;
  status.info.name = "Saved";
  bridge.update(tree({status}));
  EXPECT_TRUE(has(QAccessible::ObjectShow, "Saved"));
  EXPECT_TRUE(has(QAccessible::ObjectDestroyed, "Saving failed"));
  EXPECT_FALSE(has(QAccessible::Alert, "Saved"));
  heard().clear();
  status.info.name = "Saved 2 files";
  bridge.update(tree({status}));
  EXPECT_EQ(heard(), (std::vector<std::pair<QAccessible::Event, std::string>>{{QAccessible::NameChanged, "Saved 2 files"}}));
}

TEST_F(A11yQt, VanishedElementsReadAsInvalid) {
  platform::A11yBridge bridge(window_.get());
  bridge.set_event_sink(record);
  A11yNode b;
  b.key = "b";
  b.info.role = A11yRole::Button;
  b.info.name = "Go";
  bridge.update(tree({b}));
  QAccessibleInterface* root = bridge.root();
  QAccessible::Id id = QAccessible::uniqueId(root->child(1));
  heard().clear();
  bridge.update(tree());
  EXPECT_EQ(root->childCount(), 1);
  EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr) << "its interface was dropped";
  ASSERT_FALSE(heard().empty());
  EXPECT_EQ(heard().front(), (std::pair<QAccessible::Event, std::string>{QAccessible::ObjectDestroyed, "Go"}));
}

}  // namespace
}  // namespace orv_gui
