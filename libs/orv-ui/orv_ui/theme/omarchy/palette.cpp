/*
 * Builds a complete set of theme colours from the parsed ones and refuses it when text or marks
 * would be hard to read. Backgrounds are mixed first, the text colour is chosen against them, and
 * a Reader then shifts most other foreground colours until they reach a minimum contrast. A last
 * pass measures the finished pairs with first_failure. Colours the theme does not give come from
 * the built-in palette of the same mode, and the names of those replaced are collected in lacking.
 */
#include <orv_ui/theme/omarchy/palette.hpp>

#include <orv_ui/settings_window/readable.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <initializer_list>
#include <span>
#include <utility>

namespace orv_ui::theme::omarchy {

namespace {

namespace kit = orv_tavu_component::theme;
using kit::contrast_ratio;
using kit::mix_hsla;
using settings_window::first_readable_step;

const Hsla kWhite{0, 0, 1, 1};
const Hsla kBlack{0, 0, 0, 1};

// The worst case over all backgrounds counts. The start value 21 is the highest ratio the WCAG
// formula can give, black on white, so it never hides a lower one.
float least_contrast(const Hsla& c, std::span<const Hsla> backgrounds) {
  float least = 21;
  for (const auto& b : backgrounds) least = std::min(least, contrast_ratio(c, b));
  return least;
}

// The colour, else a step of it towards the text colour, else a step of the text colour towards
// black or white, that reads on every background.
struct Reader {
  Hsla fg;
  Hsla contrast_text;
  // The first search starts at step 0, the colour itself, so a colour that already reads well is
  // left alone. The second starts at 1 because its step 0 would be fg, where the first search was
  // heading. The final contrast_text is returned untested, so callers get a best effort and the
  // checks at the end of build_omarchy_palette decide.
  Hsla ensure(const Hsla& c, std::span<const Hsla> backgrounds, float minimum) const {
    if (auto m = first_readable_step(c, fg, 0, 20, backgrounds, minimum)) return *m;
    if (auto m = first_readable_step(fg, contrast_text, 1, 20, backgrounds, minimum)) return *m;
    return contrast_text;
  }
};

struct Named {
  std::string_view name;
  Hsla color;
};

// "4.5" or "3": the minimum in its shortest form.
std::string minimum_text(float minimum) { return minimum == 3.0f ? "3" : fmt::format("{}", minimum); }

std::optional<std::string> first_failure(std::string_view name, const Hsla& f, std::initializer_list<Named> backgrounds,
                                         float minimum) {
  for (const auto& b : backgrounds) {
    // A translucent colour is laid over the background first, so the ratio is that of the colour
    // as seen.
    float ratio = contrast_ratio(kit::composite_over(f, b.color), b.color);
    // The comparison uses the unrounded ratio: 4.498 is refused against 4.5 although the message
    // shows it as 4.50:1.
    if (ratio < minimum) return fmt::format("{} on {} reads {:.2f}:1, needs {}:1", name, b.name, ratio, minimum_text(minimum));
  }
  return std::nullopt;
}

}  // namespace

// Keeps the order, so out[i] is the readable form of hues[i]. Charts are drawn shapes and not
// text, hence the minimum of 3 and the test against the page background alone.
std::array<Hsla, 8> omarchy_chart_hues(const std::array<Hsla, 8>& hues, const Hsla& fg, const Hsla& target,
                                       const Hsla& bg) {
  Reader r{fg, target};
  std::array<Hsla, 8> out;
  const Hsla backgrounds[] = {bg};
  for (size_t i = 0; i < hues.size(); ++i) out[i] = r.ensure(hues[i], backgrounds, 3.0f);
  return out;
}

orv::Result<OmarchyPalette> build_omarchy_palette(const OmarchyColors& o) {
  const kit::ThemeColors base = o.dark ? kit::build_dark_palette(false) : kit::build_light_palette(false);
  const Hsla bg = o.background, fg0 = o.foreground;
  // The mixes use the theme's own foreground and not the adjusted fg, because fg is chosen against
  // these very backgrounds. s3 and s4 have the same share, so sunken and hover come out equal.
  const Hsla s1 = mix_hsla(bg, fg0, 0.04f), s2 = mix_hsla(bg, fg0, 0.06f), s3 = mix_hsla(bg, fg0, 0.08f),
             s4 = mix_hsla(bg, fg0, 0.08f), s5 = mix_hsla(bg, fg0, 0.14f);
  // Text may land on any of these six, so the choices below go by the least contrast over the
  // whole set and not by bg alone.
  const Hsla text_bgs[] = {bg, s1, s2, s3, s4, s5};

  // Black wins a tie.
  const Hsla contrast_text = least_contrast(kWhite, text_bgs) > least_contrast(kBlack, text_bgs) ? kWhite : kBlack;
  // The theme's foreground is kept if it reaches 4.5 on all six backgrounds; otherwise it moves
  // towards black or white only as far as needed.
  const Hsla fg = first_readable_step(fg0, contrast_text, 0, 20, text_bgs, 4.5f).value_or(contrast_text);
  const Reader r{fg, contrast_text};

  OmarchyPalette out;
  // Each call for a missing colour adds its name to out.lacking, so it is called once per colour
  // and the result is reused.
  auto stand_in = [&](const std::optional<Hsla>& given, const Hsla& own, std::string_view name) {
    if (given) return *given;
    out.lacking.emplace_back(name);
    return own;
  };
  const Hsla red = stand_in(o.red, base.palette.danger, "red");
  const Hsla green = stand_in(o.green, base.palette.success, "green");
  const Hsla yellow = stand_in(o.yellow, base.palette.warning, "yellow");
  const Hsla blue = stand_in(o.blue, base.palette.info, "blue");
  const Hsla magenta = stand_in(o.magenta, base.chart[4], "magenta");
  const Hsla cyan = stand_in(o.cyan, base.chart[1], "cyan");
  Hsla accent;
  // The theme's own blue may serve as accent without being reported. Only when both are missing is
  // "accent" listed, next to "blue".
  if (o.accent) accent = *o.accent;
  else if (o.blue) accent = *o.blue;
  else accent = stand_in(std::nullopt, base.palette.accent, "accent");
  const Hsla orange = o.orange ? *o.orange : yellow;

  kit::ThemeColors t = base;
  kit::Palette& p = t.palette;
  p.bg = bg;
  p.surface = s1;
  p.sunken = s3;
  p.overlay = s2;
  p.hover = s4;
  p.active = s5;
  p.border = mix_hsla(bg, fg0, 0.16f);
  p.border_strong = mix_hsla(bg, fg0, 0.32f);
  p.fg = fg;
  // The mix towards the background softens the text. ensure then pulls it back towards fg if a
  // quarter of the way is already too faint.
  p.fg_muted = r.ensure(mix_hsla(fg, bg, 0.25f), text_bgs, 4.5f);
  p.fg_subtle = r.ensure(mix_hsla(fg, bg, 0.45f), text_bgs, 4.5f);
  // Disabled text is neither adjusted nor measured in the checks below, so it may fall under 4.5.
  p.fg_disabled = mix_hsla(fg, bg, 0.65f);
  p.accent = accent;
  // By the WCAG formula the two ratios multiply to 21 on an opaque accent, so the better one is at
  // least about 4.58 and clears the 4.5 that is checked later.
  p.on_accent = contrast_ratio(kWhite, accent) > contrast_ratio(kBlack, accent) ? kWhite : kBlack;
  {
    Hsla towards_fg = mix_hsla(accent, fg, 0.12f);
    // Moving away from the label's colour raises its contrast: a white label gets a darker hover.
    // This is tried only when the step towards fg makes the label unreadable, and if both fail the
    // hover equals the accent.
    Hsla away = mix_hsla(accent, p.on_accent == kWhite ? kBlack : kWhite, 0.12f);
    if (contrast_ratio(towards_fg, p.on_accent) >= 4.5f) p.accent_hover = towards_fg;
    else if (contrast_ratio(away, p.on_accent) >= 4.5f) p.accent_hover = away;
    else p.accent_hover = accent;
  }
  {
    const Hsla focus_bgs[] = {bg, s1};
    p.focus = r.ensure(accent, focus_bgs, 3.0f);
  }
  p.link = r.ensure(accent, text_bgs, 4.5f);
  p.selection = o.selection;
  p.success_subtle = mix_hsla(bg, green, 0.16f);
  p.warning_subtle = mix_hsla(bg, yellow, 0.16f);
  p.danger_subtle = mix_hsla(bg, red, 0.16f);
  p.info_subtle = mix_hsla(bg, blue, 0.16f);
  // Status text appears on the page and on its own tint, so the subtle tints must be set before
  // this runs. They are mixed from the unadjusted colours.
  auto status = [&](const Hsla& c, const Hsla& subtle) {
    const Hsla bgs[] = {bg, subtle};
    return r.ensure(c, bgs, 4.5f);
  };
  p.success = status(green, p.success_subtle);
  p.warning = status(yellow, p.warning_subtle);
  p.danger = status(red, p.danger_subtle);
  p.info = status(blue, p.info_subtle);
  // Swapping the pair keeps the contrast already won for fg on bg, since the ratio is the same in
  // both directions.
  p.tooltip_bg = fg;
  p.tooltip_fg = bg;

  // The sixteen entries follow the ANSI order, 0 to 7 normal and 8 to 15 bright. The hues go in
  // without readability steps, so programs see the theme's own colours.
  t.terminal = {bg,
                red,
                green,
                yellow,
                blue,
                magenta,
                cyan,
                fg,
                p.fg_subtle,
                o.bright_red.value_or(red),
                o.bright_green.value_or(green),
                o.bright_yellow.value_or(yellow),
                o.bright_blue.value_or(blue),
                o.bright_magenta.value_or(magenta),
                o.bright_cyan.value_or(cyan),
                o.bright_foreground};
  t.chart = omarchy_chart_hues({blue, cyan, yellow, red, magenta, green, orange, o.bright_cyan.value_or(cyan)}, fg,
                               contrast_text, bg);

  kit::Syntax& s = t.syntax;
  // Adjusts against all six backgrounds, which covers the three that the syntax check below
  // measures.
  auto code = [&](const Hsla& c) { return r.ensure(c, text_bgs, 4.5f); };
  s.keyword = code(magenta);
  s.string = code(green);
  s.number = code(orange);
  s.comment = p.fg_subtle;
  s.function = code(blue);
  s.type_name = code(yellow);
  s.constant = code(orange);
  s.property = code(cyan);
  s.tag = code(red);
  s.attribute = code(yellow);
  s.operator_ = code(cyan);
  s.punctuation = p.fg_muted;
  s.variable = fg;

  // The rules every accepted theme keeps, in the order they are reported.
  const std::initializer_list<Named> six = {{"bg", p.bg},       {"surface", p.surface}, {"sunken", p.sunken},
                                            {"overlay", p.overlay}, {"hover", p.hover},   {"active", p.active}};
  auto refuse = [](std::string text) { return orv::fail(orv::Error(orv::ErrorKind::InvalidData, std::move(text))); };
  // A theme can still fail here: when its backgrounds lie far apart, neither black nor white may
  // read on all of them, and ensure then returns a colour that misses its minimum.
  for (const Named& f : {Named{"fg", p.fg}, Named{"fg_muted", p.fg_muted}, Named{"fg_subtle", p.fg_subtle}})
    if (auto e = first_failure(f.name, f.color, six, 4.5f)) return refuse(*e);
  if (auto e = first_failure("link", p.link, {{"bg", p.bg}, {"surface", p.surface}, {"sunken", p.sunken}}, 4.5f))
    return refuse(*e);
  if (auto e = first_failure("on_accent", p.on_accent, {{"accent", p.accent}, {"accent_hover", p.accent_hover}}, 4.5f))
    return refuse(*e);
  if (auto e = first_failure("tooltip_fg", p.tooltip_fg, {{"tooltip_bg", p.tooltip_bg}}, 4.5f)) return refuse(*e);
  if (auto e = first_failure("success", p.success, {{"bg", p.bg}, {"success_subtle", p.success_subtle}}, 4.5f))
    return refuse(*e);
  if (auto e = first_failure("warning", p.warning, {{"bg", p.bg}, {"warning_subtle", p.warning_subtle}}, 4.5f))
    return refuse(*e);
  if (auto e = first_failure("danger", p.danger, {{"bg", p.bg}, {"danger_subtle", p.danger_subtle}}, 4.5f))
    return refuse(*e);
  if (auto e = first_failure("info", p.info, {{"bg", p.bg}, {"info_subtle", p.info_subtle}}, 4.5f)) return refuse(*e);
  const auto names = kit::syntax_color_names();
  // The colour is looked up by token name, so a token without an assignment above is measured too,
  // with its built-in colour.
  for (std::string_view token : names) {
    std::string name = fmt::format("syntax.{}", token);
    if (auto e = first_failure(name, s.color(token), {{"surface", p.surface}, {"sunken", p.sunken}, {"hover", p.hover}}, 4.5f))
      return refuse(*e);
  }
  if (auto e = first_failure("focus", p.focus, {{"bg", p.bg}, {"surface", p.surface}}, 3.0f)) return refuse(*e);
  for (size_t i = 0; i < t.chart.size(); ++i)
    if (auto e = first_failure(fmt::format("chart hue {}", i), t.chart[i], {{"bg", p.bg}}, 3.0f)) return refuse(*e);

  // p and s refer into t, so this move has to come after their last use.
  out.colors = std::move(t);
  return out;
}

}  // namespace orv_ui::theme::omarchy
