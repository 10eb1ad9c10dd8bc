#include <orv_mermaid/dates.hpp>

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace orv_mermaid::dates {

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

int weekday(std::int64_t day) {
  std::int64_t w = (day + 4) % 7;  // 1970-01-01 was a Thursday
  return static_cast<int>(w < 0 ? w + 7 : w);
}

std::optional<std::int64_t> parse_date(std::string_view text, std::string_view format) {
  std::int64_t year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  std::size_t t = 0, f = 0;
  auto digits = [&](std::size_t min, std::size_t max, std::int64_t& out) {
    std::size_t start = t;
    bool neg = false;
    while (t < text.size() && t - start < max && std::isdigit(static_cast<unsigned char>(text[t]))) ++t;
    if (t - start < min) return false;
    out = 0;
    for (std::size_t i = start; i < t; ++i) out = out * 10 + (text[i] - '0');
    if (neg) out = -out;
    return true;
  };
  struct Token {
    std::string_view text;
    std::size_t min, max;
    std::int64_t* field;
  };
  std::int64_t millis = 0, unix = 0;
  const Token tokens[] = {{"YYYY", 4, 4, &year}, {"YY", 2, 2, &year},    {"MM", 2, 2, &month},  {"M", 1, 2, &month},
                          {"DD", 2, 2, &day},    {"D", 1, 2, &day},      {"HH", 2, 2, &hour},   {"H", 1, 2, &hour},
                          {"mm", 2, 2, &minute}, {"m", 1, 2, &minute},   {"ss", 2, 2, &second}, {"s", 1, 2, &second},
                          {"SSS", 3, 3, &millis}, {"X", 1, 12, &unix},   {"x", 1, 15, &unix}};
  bool unix_s = false, unix_ms = false;
  while (f < format.size()) {
    bool matched = false;
    for (const Token& tk : tokens) {
      if (format.substr(f, tk.text.size()) != tk.text) continue;
      if (!digits(tk.min, tk.max, *tk.field)) return std::nullopt;
      if (tk.text == "YY") year += year < 70 ? 2000 : 1900;
      if (tk.text == "X") unix_s = true;
      if (tk.text == "x") unix_ms = true;
      f += tk.text.size();
      matched = true;
      break;
    }
    if (matched) continue;
    if (t >= text.size() || text[t] != format[f]) return std::nullopt;
    ++t;
    ++f;
  }
  if (t != text.size()) return std::nullopt;
  if (unix_s) return unix;
  if (unix_ms) return unix / 1000;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 24 || minute > 59 || second > 60) return std::nullopt;
  return days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 + minute * 60 + second;
}

std::optional<double> parse_duration(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) ++i;
  if (i == 0 || i > 12) return std::nullopt;
  double v = std::strtod(std::string(text.substr(0, i)).c_str(), nullptr);
  std::string_view unit = text.substr(i);
  double k;
  if (unit == "ms") k = 0.001;
  else if (unit == "s") k = 1;
  else if (unit == "m") k = 60;
  else if (unit == "h") k = 3600;
  else if (unit == "d") k = 86400;
  else if (unit == "w") k = 7 * 86400;
  else if (unit == "M") k = 30 * 86400;
  else if (unit == "y") k = 365 * 86400;
  else return std::nullopt;
  if (!std::isfinite(v) || v > 1e6) return std::nullopt;
  return v * k;
}

std::string format_date(std::int64_t seconds, std::string_view format) {
  static constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
  static constexpr const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  std::int64_t day = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  std::int64_t rest = seconds - day * 86400;
  std::int64_t y;
  unsigned m, d;
  civil_from_days(day, y, m, d);
  std::string out;
  auto two = [&](std::int64_t v) {
    if (v < 10) out += '0';
    out += std::to_string(v);
  };
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    char c = format[++i];
    switch (c) {
      case 'Y': out += std::to_string(y); break;
      case 'y': two(((y % 100) + 100) % 100); break;
      case 'm': two(m); break;
      case 'd': two(d); break;
      case 'e': out += std::to_string(d); break;
      case 'H': two(rest / 3600); break;
      case 'M': two(rest / 60 % 60); break;
      case 'S': two(rest % 60); break;
      case 'b': out += std::string(kMonths[m - 1]).substr(0, 3); break;
      case 'B': out += kMonths[m - 1]; break;
      case 'a': out += std::string(kDays[weekday(day)]).substr(0, 3); break;
      case 'A': out += kDays[weekday(day)]; break;
      case 'j': {
        std::int64_t doy = day - days_from_civil(y, 1, 1) + 1;
        if (doy < 100) out += '0';
        two(doy);
        break;
      }
      case '%': out += '%'; break;
      default: out += '%'; out += c;
    }
  }
  return out;
}

}  // namespace orv_mermaid::dates
