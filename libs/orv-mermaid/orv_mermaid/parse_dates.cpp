/*
 * Turns date and duration text into seconds and seconds back into text, with the calendar
 * arithmetic done by hand and in UTC. Day numbers counted from 1970-01-01 are the common currency:
 * parse_date matches text against a format, gets a day number from days_from_civil and adds the
 * time of day, while format_date splits seconds into a day number and a remainder and asks
 * civil_from_days and weekday for the calendar parts. Text that cannot be parsed comes back as
 * nullopt. Nothing is shared between calls, so the functions can be called in any order.
 */
#include <orv_mermaid/dates.hpp>

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace orv_mermaid::dates {

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day falls at the very end, where it shifts no other month.
  y -= m <= 2;
  // Division truncates toward zero, so a negative year is moved down by 399 first to get the
  // floor: year -1 gives -400 / 400 = -1, which keeps yoe within 0..399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 is the distance from 0000-03-01 to 1970-01-01.
  // For 1970-01-01 the values are era 4, yoe 369, doy 306 and doe 135080, so 584388 + 135080 -
  // 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. On an era's last day, 146096, this is (146096
  // - 100 + 4 - 1) / 365 = 399; without the final term it would reach 400, a year too far.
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
  // Reads up to max digits greedily from t and fails below min, so the format "MD" on "123" takes
  // month 12 and day 3.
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
  // The first match wins, so a longer token must stand before its own prefix: with "YY" ahead of
  // "YYYY", "2024" would be read as two two-digit years.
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
      // Two digits below 70 fall in the 2000s: 69 is 2069 and 70 is 1970.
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
  // Hour 24 and second 60 pass and carry over in the sum: 24:00 on one day equals 00:00 on the
  // next.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 24 || minute > 59 || second > 60) return std::nullopt;
  return days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 + minute * 60 + second;
}

std::optional<double> parse_duration(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) ++i;
  if (i == 0 || i > 12) return std::nullopt;
  double v = std::strtod(std::string(text.substr(0, i)).c_str(), nullptr);
  // Units are case-sensitive and must touch the number: "m" is a minute and "M" is 30 days, and
  // "1.5h" gives 1.5 * 3600 = 5400 seconds.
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

namespace {

bool leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The ISO 8601 week (1..53) of a day and the year that week belongs to.
void iso_week(std::int64_t day, std::int64_t& year, int& week) {
  std::int64_t y;
  unsigned m, d;
  civil_from_days(day, y, m, d);
  int yday = static_cast<int>(day - days_from_civil(y, 1, 1)) + 1;
  int iso_wday = (weekday(day) + 6) % 7 + 1;  // Monday 1 .. Sunday 7
  // Friday 2021-01-01 gives (1 - 5 + 10) / 7 = 0, which the code below turns into the last week of
  // 2020: week 53, since that leap year began on a Wednesday.
  week = (yday - iso_wday + 10) / 7;
  auto weeks_in = [](std::int64_t yr) {
    int jan1 = weekday(days_from_civil(yr, 1, 1));
    return jan1 == 4 || (leap(yr) && jan1 == 3) ? 53 : 52;
  };
  year = y;
  if (week < 1) {
    year = y - 1;
    week = weeks_in(year);
  } else if (week > weeks_in(y)) {
    year = y + 1;
    week = 1;
  }
}

}  // namespace

std::string format_date(std::int64_t seconds, std::string_view format) {
  static constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
  static constexpr const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  // Rounds down so that rest stays within 0..86399: second -1 is day -1 with rest 86399, or
  // 23:59:59 on 1969-12-31.
  std::int64_t day = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  std::int64_t rest = seconds - day * 86400;
  std::int64_t y;
  unsigned m, d;
  civil_from_days(day, y, m, d);
  int wday = weekday(day);
  int yday = static_cast<int>(day - days_from_civil(y, 1, 1));  // 0-based
  std::int64_t hour = rest / 3600;
  std::string out;
  // A number at least `width` digits wide, padded by the directive's flag ('0' unless given).
  auto number = [&](std::int64_t v, int width, char pad) {
    std::string digits = std::to_string(v);
    if (pad != '-')
      while (static_cast<int>(digits.size()) < width) digits.insert(digits.begin(), pad);
    out += digits;
  };
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    std::size_t at = i;
    char pad = '0';
    if ((format[i + 1] == '-' || format[i + 1] == '_' || format[i + 1] == '0') && i + 2 < format.size()) {
      pad = format[i + 1] == '_' ? ' ' : format[i + 1];
      ++i;
    }
    char c = format[++i];
    switch (c) {
      case 'Y': out += std::to_string(y); break;
      case 'y': number(((y % 100) + 100) % 100, 2, pad); break;
      case 'm': number(m, 2, pad); break;
      case 'd': number(d, 2, pad); break;
      case 'e': out += std::to_string(d); break;
      case 'H': number(hour, 2, pad); break;
      case 'I': number(hour % 12 == 0 ? 12 : hour % 12, 2, pad); break;
      case 'p': out += hour < 12 ? "AM" : "PM"; break;
      case 'M': number(rest / 60 % 60, 2, pad); break;
      case 'S': number(rest % 60, 2, pad); break;
      // Times are whole seconds.
      case 'L': number(0, 3, pad); break;
      case 'f': number(0, 6, pad); break;
      case 's': out += std::to_string(seconds); break;
      case 'Q': out += seconds == 0 ? "0" : std::to_string(seconds) + "000"; break;
      case 'b': out += std::string(kMonths[m - 1]).substr(0, 3); break;
      case 'B': out += kMonths[m - 1]; break;
      case 'a': out += std::string(kDays[wday]).substr(0, 3); break;
      case 'A': out += kDays[wday]; break;
      case 'j': number(yday + 1, 3, pad); break;
      case 'q': out += std::to_string((m - 1) / 3 + 1); break;
      case 'u': out += std::to_string(wday == 0 ? 7 : wday); break;
      case 'w': out += std::to_string(wday); break;
      // Days before the year's first Sunday are in week 0: Monday 2024-01-01 gives (0 + 7 - 1) / 7
      // = 0 and Sunday 2024-01-07 gives (6 + 7 - 0) / 7 = 1.
      case 'U': number((yday + 7 - wday) / 7, 2, pad); break;
      case 'W': number((yday + 7 - (wday + 6) % 7) / 7, 2, pad); break;
      case 'V':
      case 'G':
      case 'g': {
        std::int64_t iy;
        int week;
        iso_week(day, iy, week);
        if (c == 'V') number(week, 2, pad);
        else if (c == 'G') out += std::to_string(iy);
        else number(((iy % 100) + 100) % 100, 2, pad);
        break;
      }
      case 'Z': out += "+0000"; break;  // dates are read and shown in UTC
      case 'x': out += format_date(seconds, "%-m/%-d/%Y"); break;
      case 'X': out += format_date(seconds, "%-I:%M:%S %p"); break;
      case 'c': out += format_date(seconds, "%-m/%-d/%Y, %-I:%M:%S %p"); break;
      case '%': out += '%'; break;
      default: out += format.substr(at, i - at + 1);
    }
  }
  return out;
}

}  // namespace orv_mermaid::dates
