// The asset cache: one load per key, states seen by every hold, release with the last hold, the
// requester's notify, and images from the asset source.
#include <orv_gui/assets/asset_cache.hpp>
#include <orv_gui/scene/image_cache.hpp>
#include <orv_gui/runtime/test_app.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <map>

namespace orv_gui {
namespace {

// Counts how often a job's body ran, while the cache's loads() counts the loads it started.
std::atomic<int> g_job_runs{0};

// Loads the key's length; keys starting with "bad" fail.
struct LengthLoader {
  using Key = std::string;
  using Value = size_t;
  // The job owns a copy of the key, since it runs later than this call, when the caller's string
  // may be gone.
  static auto job(App&, const Key& key) {
    return [key]() -> orv::Result<size_t> {
      ++g_job_runs;
      if (key.starts_with("bad")) return orv::fail(orv::ErrorKind::InvalidData, "no length for {}", key);
      return key.size();
    };
  }
};

// The cache reference comes from t's app, so t must be declared first. Jobs wait until a test
// drains the app, which lets the test look at the loading state before that.
struct AssetFixture {
  TestAppContext t{TestAppContext::Options{.deterministic_background = true}};
  const AssetCache& cache = asset_cache(t.app());
  // The counter is global to the process, so each fixture starts it at zero.
  AssetFixture() { g_job_runs = 0; }
};

// Three holds on two keys make two loads and two live entries. "diagram" has 7 letters and "other"
// has 5, which are the values expected.
TEST(AssetCache, OneLoadPerKeySeenByEveryHold) {
  AssetFixture f;
  auto a = f.cache.hold<LengthLoader>(f.t.app(), "diagram");
  auto b = f.cache.hold<LengthLoader>(f.t.app(), "diagram");
  auto c = f.cache.hold<LengthLoader>(f.t.app(), "other");
  EXPECT_EQ(f.cache.loads<LengthLoader>(), 2u);
  EXPECT_EQ(f.cache.live<LengthLoader>(), 2u);
  EXPECT_TRUE(a.state().loading());
  f.t.drain_until_idle();
  EXPECT_EQ(g_job_runs, 2);
  ASSERT_TRUE(a.state().loaded());
  EXPECT_EQ(*a.state().value, 7u);
  EXPECT_EQ(a.state().value, b.state().value);  // one value, shared
  EXPECT_EQ(*c.state().value, 5u);
  // Asked again after loading: no new job.
  auto d = f.cache.hold<LengthLoader>(f.t.app(), "diagram");
  EXPECT_TRUE(d.state().loaded());
  EXPECT_EQ(f.cache.loads<LengthLoader>(), 2u);
}

// The text the job put in its error, key included, reaches the hold's state unchanged.
TEST(AssetCache, FailuresKeepTheirText) {
  AssetFixture f;
  auto a = f.cache.hold<LengthLoader>(f.t.app(), "bad one");
  f.t.drain_until_idle();
  ASSERT_TRUE(a.state().failed());
  EXPECT_EQ(a.state().error, "no length for bad one");
}

// A copy of a hold counts as a hold of its own: the entry outlives a.reset() and goes with
// b.reset().
TEST(AssetCache, ReleasedWithTheLastHold) {
  AssetFixture f;
  auto a = f.cache.hold<LengthLoader>(f.t.app(), "icon");
  auto b = a;
  f.t.drain_until_idle();
  a.reset();
  EXPECT_EQ(f.cache.live<LengthLoader>(), 1u);
  b.reset();
  EXPECT_EQ(f.cache.live<LengthLoader>(), 0u);
  EXPECT_EQ(f.cache.live_total(), 0u);
  // Shown again later: loaded again.
  auto c = f.cache.hold<LengthLoader>(f.t.app(), "icon");
  f.t.drain_until_idle();
  // loads() is a running total, so the released entry's load still counts beside the new one.
  EXPECT_EQ(f.cache.loads<LengthLoader>(), 2u);
  EXPECT_TRUE(c.state().loaded());
}

TEST(AssetCache, ReleasedBeforeTheAnswer) {
  AssetFixture f;
  {
    // The hold ends with this block, before the drain below lets the job run.
    auto a = f.cache.hold<LengthLoader>(f.t.app(), "gone early");
  }
  EXPECT_EQ(f.cache.live<LengthLoader>(), 0u);
  f.t.drain_until_idle();  // the job still runs; its answer goes unused
  EXPECT_EQ(g_job_runs, 1);
  EXPECT_EQ(f.cache.live<LengthLoader>(), 0u);
}

// Both holds name the view as requester and share one load: the view is notified for each hold,
// while the on-loaded callback runs once for the load.
TEST(AssetCache, TheRequesterIsNotifiedOnceLoaded) {
  AssetFixture f;
  struct ViewState {};
  Entity<ViewState> view = f.t.app().new_entity<ViewState>([](Context<ViewState>&) { return ViewState{}; });
  int notified = 0, redraws = 0;
  auto sub = f.t.app().observe(view, [&](Entity<ViewState>, App&) { ++notified; });
  f.cache.set_on_loaded([&](App&) { ++redraws; });
  auto a = f.cache.hold<LengthLoader>(f.t.app(), "x", view.entity_id());
  auto b = f.cache.hold<LengthLoader>(f.t.app(), "x", view.entity_id());
  EXPECT_EQ(notified, 0);
  f.t.drain_until_idle();
  EXPECT_EQ(notified, 2);  // once per frame that asked while it was loading
  EXPECT_EQ(redraws, 1);
}

// Serves files from a map. A span from load() points into the stored string, so it stays valid
// only while the source lives and that entry is unchanged.
class MemorySource : public AssetSource {
 public:
  // std::less<> lets find() take a string_view without building a string.
  std::map<std::string, std::string, std::less<>> files;
  orv::Result<std::optional<std::span<const uint8_t>>> load(std::string_view path) const override {
    auto it = files.find(path);
    // An absent file is an empty optional, not an error; the image loader turns it into the failed
    // state the test below expects.
    if (it == files.end()) return std::nullopt;
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(it->second.data()), it->second.size());
  }
  orv::Result<std::vector<std::string>> list(std::string_view prefix) const override {
    std::vector<std::string> out;
    for (const auto& [k, _] : files)
      if (k.starts_with(prefix)) out.push_back(k);
    return out;
  }
};

TEST(AssetCache, ImagesFromTheAssetSource) {
  AssetFixture f;
  auto source = std::make_shared<MemorySource>();
  source->files["icons/dot.svg"] =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16" fill="currentColor"/></svg>)";
  f.t.application().with_assets(source);
  auto icon = f.cache.hold<AssetImageLoader>(f.t.app(), ImageKey{"icons/dot.svg", 2});
  auto missing = f.cache.hold<AssetImageLoader>(f.t.app(), ImageKey{"icons/none.svg", 2});
  f.t.drain_until_idle();
  ASSERT_TRUE(icon.state().loaded()) << icon.state().error;
  // The 16 px drawing at scale 2 gives 32 pixels, and its rectangle fills it, so the pixel at 5,5
  // is opaque.
  EXPECT_EQ(icon.state().value->width, 32u);
  EXPECT_EQ(icon.state().value->at(5, 5).a, 255);
  ASSERT_TRUE(missing.state().failed());
  EXPECT_EQ(missing.state().error, "asset icons/none.svg is missing");
  // Another scale is another key.
  auto small = f.cache.hold<AssetImageLoader>(f.t.app(), ImageKey{"icons/dot.svg", 1});
  // The failed load counts too: dot at 2, none at 2, dot at 1.
  EXPECT_EQ(f.cache.loads<AssetImageLoader>(), 3u);
  auto files = source->list("icons/");
  ASSERT_TRUE(files);
  EXPECT_EQ(files->size(), 1u);
}

}  // namespace
}  // namespace orv_gui
