// The recording fake of the desktop services: scripted panel answers, recorded addresses and
// revealed paths, and an appearance the test sets.
#pragma once

#include <orv_gui/window/portal.hpp>

#include <deque>
#include <mutex>

namespace orv_gui {

// Panel calls arrive on pool threads while a test scripts and reads from its own, so one mutex
// guards the state. The public methods lock for themselves and hand out values or copies, never
// references into the fields.
class RecordingDesktop : public DesktopServices {
 public:
  // `save` tells which options hold what was passed; the other set stays at its defaults.
  struct PanelCall {
    bool save = false;
    OpenPanelOptions open;
    SavePanelOptions save_options;
  };

  // Answers given in order; with none left a panel is cancelled.
  void push_answer(PanelAnswer a) {
    std::lock_guard lock(m_);
    answers_.push_back(std::move(a));
  }
  void set_appearance(Appearance a) {
    // The watcher is copied under the lock and called after its release: one that asked this
    // object for appearance() would otherwise lock the same mutex twice.
    std::function<void(Appearance)> f;
    {
      std::lock_guard lock(m_);
      appearance_ = a;
      f = watcher_;
    }
    if (f) f(a);
  }

  std::vector<PanelCall> panels() const { std::lock_guard lock(m_); return panels_; }
  std::vector<std::string> opened_urls() const { std::lock_guard lock(m_); return urls_; }
  std::vector<std::string> revealed_paths() const { std::lock_guard lock(m_); return revealed_; }

  PanelAnswer open_panel(const OpenPanelOptions& options) override {
    std::lock_guard lock(m_);
    panels_.push_back(PanelCall{false, options, {}});
    return next_locked();
  }
  PanelAnswer save_panel(const SavePanelOptions& options) override {
    std::lock_guard lock(m_);
    panels_.push_back(PanelCall{true, {}, options});
    return next_locked();
  }
  void open_url(const std::string& url) override { std::lock_guard lock(m_); urls_.push_back(url); }
  void reveal_path(const std::string& path) override { std::lock_guard lock(m_); revealed_.push_back(path); }
  Appearance appearance() override { std::lock_guard lock(m_); return appearance_; }
  // Only stores the callback; the present appearance is not reported to it.
  void watch_appearance(std::function<void(Appearance)> on_change) override {
    std::lock_guard lock(m_);
    watcher_ = std::move(on_change);
  }

 private:
  // Callers must hold m_. Open and save panels take from the same queue, so answers are pushed in
  // the order the panels will open.
  PanelAnswer next_locked() {
    if (answers_.empty()) return PanelAnswer::cancelled();
    PanelAnswer a = std::move(answers_.front());
    answers_.pop_front();
    return a;
  }
  mutable std::mutex m_;
  std::deque<PanelAnswer> answers_;
  std::vector<PanelCall> panels_;
  std::vector<std::string> urls_, revealed_;
  Appearance appearance_ = Appearance::Light;
  std::function<void(Appearance)> watcher_;
};

}  // namespace orv_gui
