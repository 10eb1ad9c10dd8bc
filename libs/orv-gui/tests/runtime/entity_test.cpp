// Entities, events, observers, globals and the flush: what is delivered when, and in which order.
#include <orv_gui/runtime/test_app.hpp>
#include <orv_gui/elements/view.hpp>
#include <orv_gui/window/window_handle.hpp>

#include <orv/log.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv_gui {
namespace {

using namespace std::chrono_literals;

// Pins down how updates, effects and lifetimes play together: what entities emit or notify is
// queued during an update and flushed when the outermost one ends. Most cases append to a log, or
// count, from handlers that capture locals by reference, and then compare the whole sequence.
// Subscriptions are held in locals because dropping one ends delivery. Later cases cover released
// entities, misuse that ends the process, globals, and quitting, where the test clock is advanced
// by hand.
enum class DocEvent { Changed, Saved };
enum class ViewEvent { Asked };

// The event base is the first element of the aggregate, so a full initialiser starts with empty
// braces: Doc{{}, 5} has edits at 5.
struct Doc : EventEmitter<DocEvent> {
  int edits = 0;
};
struct View : EventEmitter<ViewEvent> {
  Entity<Doc> doc;
};
struct Desk {
  Entity<View> view;
  std::vector<Subscription> subs;
};

// A desk holding a view holding a document, and a log of what was delivered.
struct EntityFixture {
  // The members depend on their order: the context comes first, and each later entity stores the
  // handle made before it. Destruction runs backwards, so the handles go before the context.
  TestAppContext t;
  std::vector<std::string> log;
  Entity<Doc> doc = t.app().new_entity<Doc>([](Context<Doc>&) { return Doc{}; });
  Entity<View> view = t.app().new_entity<View>([&](Context<View>&) { return View{{}, doc}; });
  Entity<Desk> desk = t.app().new_entity<Desk>([&](Context<Desk>&) { return Desk{view, {}}; });
};

TEST(Effects, DeliveredAfterTheOutermostUpdateInTheOrderRaised) {
  EntityFixture f;
  App& cx = f.t;
  auto s1 = cx.subscribe<DocEvent>(f.doc, [&](Entity<Doc>, const DocEvent& e, App&) {
    f.log.push_back(e == DocEvent::Changed ? "doc changed" : "doc saved");
  });
  auto s2 = cx.observe(f.doc, [&](Entity<Doc>, App&) { f.log.push_back("doc notified"); });
  auto s3 = cx.subscribe<ViewEvent>(f.view, [&](Entity<View>, const ViewEvent&, App&) { f.log.push_back("view asked"); });

  // Three updates are nested here. The lines pushed directly show when each body ends, and the
  // handlers' lines show when the flush comes.
  f.desk.update(cx, [&](Desk& d, Context<Desk>& dcx) {
    d.view.update(dcx, [&](View& v, Context<View>& vcx) {
      v.doc.update(vcx, [&](Doc& doc, Context<Doc>& c) {
        ++doc.edits;
        c.emit(DocEvent::Changed);
        c.notify();
      });
      vcx.emit(ViewEvent::Asked);
      f.log.push_back("view update ends");
    });
    // The document can be updated a second time because its earlier update has ended; only the
    // desk's is still open.
    d.view.read(dcx).doc.update(dcx, [](Doc&, Context<Doc>& c) { c.emit(DocEvent::Saved); });
    f.log.push_back("desk update ends");
  });
  // The two direct pushes come first. Then the four effects follow in the order raised, events and
  // notifications in one sequence: Changed, notify, Asked, Saved.
  EXPECT_EQ(f.log, (std::vector<std::string>{"view update ends", "desk update ends", "doc changed", "doc notified",
                                             "view asked", "doc saved"}));
}

TEST(Effects, HandlerEffectsJoinTheSameFlushAndOutsideAnUpdateFlushAtOnce) {
  EntityFixture f;
  App& cx = f.t;
  // The view re-emits what the document says; its subscriber sees it in the same flush.
  auto relay = f.view.update(cx, [&](View&, Context<View>& vcx) {
    return vcx.subscribe<DocEvent>(f.doc, [&](View&, Entity<Doc>, const DocEvent&, Context<View>& c) {
      f.log.push_back("relay");
      c.emit(ViewEvent::Asked);
    });
  });
  auto watch = cx.subscribe<ViewEvent>(f.view, [&](Entity<View>, const ViewEvent&, App&) { f.log.push_back("asked"); });
  auto late = cx.observe(f.doc, [&](Entity<Doc>, App&) { f.log.push_back("doc observed"); });
  f.doc.update(cx, [](Doc&, Context<Doc>& c) {
    c.emit(DocEvent::Changed);
    c.notify();
  });
  // When the relay emits Asked, the document's notification is already queued, so "asked" lands
  // behind "doc observed" although its cause was raised first.
  EXPECT_EQ(f.log, (std::vector<std::string>{"relay", "doc observed", "asked"}));

  f.log.clear();
  cx.notify(f.doc.entity_id());  // outside any update: delivered before notify returns
  EXPECT_EQ(f.log, std::vector<std::string>{"doc observed"});
}

TEST(Effects, ObserverRunsOncePerNotifyAndDroppedSubscriptionsEnd) {
  EntityFixture f;
  App& cx = f.t;
  int observed = 0, events = 0;
  // Held in optionals so that reset() can end each subscription in the middle of the test.
  std::optional<Subscription> obs = cx.observe(f.doc, [&](Entity<Doc>, App&) { ++observed; });
  std::optional<Subscription> sub = cx.subscribe<DocEvent>(f.doc, [&](Entity<Doc>, const DocEvent&, App&) { ++events; });
  f.doc.update(cx, [](Doc&, Context<Doc>& c) {
    c.notify();
    c.notify();
    c.emit(DocEvent::Changed);
  });
  // Two notifications in one update are not merged: the observer runs for each.
  EXPECT_EQ(observed, 2);
  EXPECT_EQ(events, 1);
  obs.reset();
  sub.reset();
  f.doc.update(cx, [](Doc&, Context<Doc>& c) {
    c.notify();
    c.emit(DocEvent::Changed);
  });
  EXPECT_EQ(observed, 2);
  EXPECT_EQ(events, 1);
}

TEST(Effects, DetachedSubscriptionLivesAsLongAsBothEntities) {
  EntityFixture f;
  App& cx = f.t;
  int heard = 0;
  auto listener = cx.new_entity<Desk>([&](Context<Desk>& c) {
    // The subscription is made while the listener is still being built, through its own context.
    // Detaching gives up the handle, so from here on the lifetimes of the two entities decide when
    // it ends.
    c.subscribe<DocEvent>(f.doc, [&](Desk&, Entity<Doc>, const DocEvent&, Context<Desk>&) { ++heard; }).detach();
    return Desk{f.view, {}};
  });
  auto emit = [&] { f.doc.update(cx, [](Doc&, Context<Doc>& c) { c.emit(DocEvent::Saved); }); };
  emit();
  EXPECT_EQ(heard, 1);
  // Drops the listener's last strong handle; the drain lets the release take effect. The document
  // lives on, so the second emit is valid and just goes unheard.
  listener = Entity<Desk>();
  f.t.drain_until_idle();
  emit();
  EXPECT_EQ(heard, 1);
}

TEST(Effects, DeferRunsAfterTheFlush) {
  EntityFixture f;
  App& cx = f.t;
  auto obs = cx.observe(f.doc, [&](Entity<Doc>, App&) { f.log.push_back("observer"); });
  f.doc.update(cx, [&](Doc&, Context<Doc>& c) {
    // Deferred before the notification is raised, yet run after it: deferred calls wait for the
    // flush and do not take a place in the order of the effects.
    c.defer([&](App&) { f.log.push_back("deferred"); });
    c.notify();
  });
  EXPECT_EQ(f.log, (std::vector<std::string>{"observer", "deferred"}));
}

TEST(Effects, TasksSpawnedInAnUpdateStartInALaterTurn) {
  EntityFixture f;
  App& cx = f.t;
  bool ran = false;
  auto task = f.doc.update(cx, [&](Doc&, Context<Doc>& c) {
    // The task gets a weak handle and so must go through update_entity, whose result can be an
    // error. Here the document is alive, and edits goes from 0 to 1.
    return c.spawn([&](WeakEntity<Doc> me, AsyncApp acx) -> Task<void> {
      ran = true;
      auto r = acx.update_entity(me, [](Doc& d, Context<Doc>&) { return ++d.edits; });
      EXPECT_EQ(r.value(), 1);
      co_return;
    });
  });
  EXPECT_FALSE(ran);
  f.t.drain_until_idle();
  EXPECT_TRUE(ran);
}

TEST(Entities, WeakHandleAfterReleaseFailsAndReleaseCallbacksRun) {
  TestAppContext t;
  App& cx = t;
  std::vector<std::string> log;
  auto doc = cx.new_entity<Doc>([](Context<Doc>&) { return Doc{{}, 5}; });
  auto weak = doc.downgrade();
  auto on_release = cx.observe_release(doc, [&](Doc& d, App&) { log.push_back("released with " + std::to_string(d.edits)); });
  // The upgraded handle is a temporary that dies with this statement, so it does not keep the
  // document alive past the assignment below.
  EXPECT_TRUE(weak.upgrade().has_value());
  doc = Entity<Doc>();
  t.drain_until_idle();
  // The callback gets the value still intact, with its edits of 5, before it is destroyed.
  EXPECT_EQ(log, std::vector<std::string>{"released with 5"});
  auto r = weak.update(cx, [](Doc& d, Context<Doc>&) { return d.edits; });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), "entity released");
  EXPECT_FALSE(weak.read_with(cx, [](const Doc&, App&) {}).has_value());
  // The async context reports a released entity with the same error as the direct update.
  auto ar = t.to_async().update_entity(weak, [](Doc&, Context<Doc>&) {});
  EXPECT_EQ(ar.error().text(), "entity released");
}

TEST(Entities, IdsAreUniqueAndReservationsGiveTheHandleFirst) {
  TestAppContext t;
  App& cx = t;
  // A reservation fixes the id before there is a value, so the document created next gets a
  // greater one.
  auto r = cx.reserve_entity<View>();
  EntityId reserved = r.entity_id();
  auto doc = cx.new_entity<Doc>([](Context<Doc>&) { return Doc{}; });
  EXPECT_GT(doc.entity_id(), reserved);
  // The value may be built with its own handle already at hand.
  Entity<View> copy = r.entity();
  // Inserting uses up the reservation. Handles taken from it earlier, such as copy, then refer to
  // the inserted value.
  auto view = cx.insert_entity(std::move(r), [&](Context<View>& c) {
    EXPECT_EQ(c.entity_id(), reserved);
    return View{{}, doc};
  });
  EXPECT_EQ(view, copy);
  EXPECT_EQ(view.read(cx).doc, doc);
}

TEST(Entities, TypeErasedHandlesDowncastByType) {
  TestAppContext t;
  App& cx = t;
  auto doc = cx.new_entity<Doc>([](Context<Doc>&) { return Doc{}; });
  AnyEntity any = doc;
  EXPECT_TRUE(any.downcast<Doc>().has_value());
  // A downcast to the wrong type comes back empty, whereas expect with the wrong type ends the
  // process, as the death test below checks.
  EXPECT_FALSE(any.downcast<View>().has_value());
  EXPECT_EQ(any.expect<Doc>(), doc);
  AnyWeakEntity weak = any.downgrade();
  EXPECT_TRUE(weak.downcast<Doc>().has_value());
  EXPECT_EQ(weak.entity_id(), doc.entity_id());
}

struct Panel {
  AnyElement render(Window&, Context<Panel>&) { return empty_element(); }
};

TEST(Entities, ViewHandlesAndWindowHandlesOfClosedWindows) {
  TestAppContext t;
  App& cx = t;
  AnyView view = cx.new_entity<Panel>([](Context<Panel>&) { return Panel{}; });
  AnyWeakView weak = view.downgrade();
  EXPECT_TRUE(weak.upgrade().has_value());
  // The handle is made from a bare number and no window was opened, so the update must report an
  // error without running the callback.
  WindowHandle<Panel> gone(7);
  auto r = gone.update(cx, [](Window&, App&) { return 1; });
  EXPECT_EQ(r.error().text(), "window not found");
}

TEST(EntitiesDeathTest, BrokenRulesStopTheProgram) {
  // In this style the child process runs the test binary anew up to the death statement instead of
  // going on from a bare fork, which matters once a process has threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    std::function<void(App&)> body;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"nested update",
       [](App& cx) {
         auto d = cx.new_entity<Doc>([](Context<Doc>&) { return Doc{}; });
         // The expected message can name entity 1 because each case runs in a fresh context and
         // this is its first entity. The wildcard in the pattern covers the unnamed namespace in
         // the type's printed name.
         d.update(cx, [&](Doc&, Context<Doc>& c) { d.update(c, [](Doc&, Context<Doc>&) {}); });
       },
       "entity 1 \\(orv_gui::.*Doc\\) is already being updated"},
      {"read during own update",
       [](App& cx) {
         auto d = cx.new_entity<Doc>([](Context<Doc>&) { return Doc{}; });
         d.update(cx, [&](Doc&, Context<Doc>& c) { (void)d.read(c); });
       },
       "cannot be read during its own update"},
      {"use before insert",
       [](App& cx) {
         auto r = cx.reserve_entity<Doc>();
         r.entity().update(cx, [](Doc&, Context<Doc>&) {});
       },
       "was used before it was inserted"},
      {"wrong downcast",
       [](App& cx) {
         AnyEntity d = cx.new_entity<Doc>([](Context<Doc>&) { return Doc{}; });
         (void)d.expect<View>();
       },
       "is a orv_gui::.*Doc, not a orv_gui::.*View"},
      {"view of a released entity",
       [](App& cx) {
         // The only strong handles are temporaries of this statement, so the weak view has lost
         // its entity when the next line starts.
         AnyWeakView weak = AnyView(cx.new_entity<Panel>([](Context<Panel>&) { return Panel{}; })).downgrade();
         cx.update([](App&) {});  // the release is delivered at the end of the next update
         (void)weak.expect();
       },
       "a view handle of a released entity was used"},
      {"missing global", [](App& cx) { (void)cx.global<Doc>(); }, "the global orv_gui::.*Doc is not set"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The context is built inside the statement and so exists only in the child. The child must
    // exit with code 101, not die by a signal, and its error output must match the pattern.
    EXPECT_EXIT(
        {
          TestAppContext t;
          c.body(t);
        },
        ::testing::ExitedWithCode(101), c.message);
  }
}

struct Theme {
  std::string name = "light";
  int* drops = nullptr;
  Theme() = default;
  Theme(std::string n, int* d) : name(std::move(n)), drops(d) {}
  // The move takes the drop counter along, so moved-from shells count nothing and drops counts
  // real values only. Declaring this constructor also leaves the type without copying or
  // assignment.
  Theme(Theme&& o) noexcept : name(std::move(o.name)), drops(std::exchange(o.drops, nullptr)) {}
  ~Theme() {
    if (drops) ++*drops;
  }
};
struct Counter {
  int n = 0;
};

TEST(Globals, SetReplacesWholeAndObserversRunAfterEachChange) {
  TestAppContext t;
  App& cx = t;
  int drops = 0;
  std::vector<std::string> seen;
  EXPECT_FALSE(cx.has_global<Theme>());
  EXPECT_EQ(cx.try_global<Theme>(), nullptr);
  auto obs = cx.observe_global<Theme>([&](App& c) { seen.push_back(c.global<Theme>().name); });
  cx.set_global(Theme("dark", &drops));
  cx.set_global(Theme("high contrast", &drops));
  // Two themes were set and one is gone: "dark" counted itself, while "high contrast" is still
  // held as the global.
  EXPECT_EQ(drops, 1);  // the old value went whole
  cx.update_global<Theme>([](Theme& th, App&) { th.name += "!"; });
  EXPECT_EQ(seen, (std::vector<std::string>{"dark", "high contrast", "high contrast!"}));
  // Created on first use.
  EXPECT_EQ(cx.global_or_default<Counter>().n, 0);
  cx.update_default_global<Counter>([](Counter& c, App&) { ++c.n; });
  EXPECT_EQ(cx.global<Counter>().n, 1);
}

TEST(Quit, QuitTasksAreAwaitedBeforeReleaseCallbacks) {
  TestAppContext t;
  App& cx = t;
  std::vector<std::string> log;
  auto desk = cx.new_entity<Doc>([](Context<Doc>&) { return Doc{}; });
  auto released = cx.observe_release(desk, [&](Doc&, App&) { log.push_back("desk released"); });
  // The hook's own body runs when quitting starts, but the task it returns ends only after 300 ms
  // on the test clock.
  auto slow = cx.on_app_quit([&](App& c) -> Task<void> {
    log.push_back("hook 1");
    return c.spawn([&](AsyncApp a) -> Task<void> {
      co_await a.timer(300ms);
      log.push_back("hook 1 done");
    });
  });
  auto fast = cx.on_app_quit([&](App&) {
    log.push_back("hook 2");
    return Task<void>::ready();
  });
  AsyncApp acx = t.to_async();
  cx.quit();
  // Updates through the async context are refused as soon as quit has been called, even while the
  // quit tasks still run. After the release the error text changes.
  EXPECT_EQ(acx.update([](App&) {}).error().text(), "app is quitting");
  t.drain_until_idle();
  // Draining does not move the clock, so both hooks have been called, the first is still waiting
  // on its timer, and nothing is released yet.
  EXPECT_EQ(log, (std::vector<std::string>{"hook 1", "hook 2"}));
  EXPECT_FALSE(cx.is_released());
  t.advance_clock(300ms);
  EXPECT_EQ(log, (std::vector<std::string>{"hook 1", "hook 2", "hook 1 done", "desk released"}));
  EXPECT_TRUE(cx.is_released());
  EXPECT_EQ(acx.update([](App&) {}).error().text(), "app was released");
  // The strong handle desk is still in scope, yet the upgrade fails: the release of the app ends
  // its entities whatever handles remain.
  EXPECT_FALSE(desk.downgrade().upgrade().has_value());
}

TEST(Quit, AQuitTaskThatHangsIsLeftAfterFiveSeconds) {
  TestAppContext t;
  App& cx = t;
  std::vector<std::string> lines;
  // The logger outlives a single test, so it is reset before the install and again afterwards.
  orv::reset_logger_for_tests();
  ASSERT_TRUE(orv::install_logger(orv::LogFilter::parse("info"),
                                  {orv::LogSink{.callback = [&](std::string_view l) { lines.emplace_back(l); }}})
                  .has_value());
  bool released = false;
  auto doc = cx.new_entity<Doc>([](Context<Doc>&) { return Doc{}; });
  auto rel = cx.observe_release(doc, [&](Doc&, App&) { released = true; });
  auto hang = cx.on_app_quit([](App& c) -> Task<void> {
    return c.spawn([](AsyncApp a) -> Task<void> { co_await a.timer(1h); });
  });
  t.quit();
  // 4999 ms and then 1 ms more put the limit at exactly 5000 ms, long before the hook's one-hour
  // timer is due.
  t.advance_clock(4999ms);
  EXPECT_FALSE(released);
  t.advance_clock(1ms);
  EXPECT_TRUE(released);
  // The sink writes to the local lines by reference, so it is removed ahead of the assertion that
  // may leave the function.
  orv::reset_logger_for_tests();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("gui: quit tasks still running after 5 s, quitting anyway: "), std::string::npos);
  EXPECT_NE(lines[0].find("entity_test.cpp:"), std::string::npos) << lines[0];
}

TEST(Application, HeadlessRunCallsLaunchInsideTheLoopAndReturnsAfterQuit) {
  auto app = Application::headless();
  std::vector<std::string> log;
  app.run([&](App& cx) {
    log.push_back("launch");
    // Detached because the handle would otherwise be dropped when the launch callback returns,
    // before the timer fires. The task may capture log by reference since run returns only after
    // the quit it asks for.
    cx.spawn([&](AsyncApp a) -> Task<void> {
        co_await a.timer(2ms);
        log.push_back("timer");
        (void)a.update([](App& c) { c.quit(); });
      }).detach();
  });
  EXPECT_EQ(log, (std::vector<std::string>{"launch", "timer"}));
  EXPECT_TRUE(app.app().is_released());
}

TEST(Application, OpenUrlsReachTheHandlerAndPreferencesAreHeld) {
  TestAppContext t;
  App& cx = t;
  std::vector<std::string> got;
  auto h = cx.on_open_urls([&](const std::vector<std::string>& urls, App&) { got = urls; });
  // The handler runs before open_urls returns; got is checked without a drain.
  cx.open_urls({"file:///tmp/a.md", "file:///tmp/b.md"});
  EXPECT_EQ(got.size(), 2u);
  cx.set_reduce_motion(true);
  cx.set_appearance_preference(AppearancePreference::Dark);
  EXPECT_TRUE(cx.reduce_motion());
  EXPECT_EQ(cx.appearance_preference(), AppearancePreference::Dark);
}

}  // namespace
}  // namespace orv_gui
