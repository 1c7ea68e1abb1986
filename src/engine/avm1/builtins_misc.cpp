// Date, Error, Key, Mouse and System.
#include <chrono>
#include <cmath>

#include "avm1/builtins_util.h"
#include "display/player.h"
#include "engine.h"

namespace vlm::avm1 {

namespace {

// --- Date: times are milliseconds since 1970 in UTC; the local time zone
// is taken to be UTC so that runs are reproducible.

constexpr double kMsPerDay = 86400000.0;

// Counts days from 1970-01-01 to a proleptic Gregorian date, using 400-year eras of 146097 days
// and years that start in March so leap days fall at the year's end. Trace 1970-01-01: y becomes
// 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097+135080-719468 gives 0.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {  // m 1..12
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil. For day 0, z is 719468 and era 4, so yoe is 369, y is 1969, doy is 306
// and mp is 10. That maps to month 1, day 1, and the last step moves January into the next year,
// giving 1970-01-01. Negative days round the era toward minus infinity.
void CivilFromDays(int64_t z, int64_t& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y += m <= 2;
}

// Holds a broken-down time as doubles, so DateSet can put out-of-range values in it and let
// MakeTime carry them over. Month is 0-based, and day is the weekday with 0 for Sunday.
struct Fields {
  double year, month, date, hours, minutes, seconds, ms, day;
};

Fields Split(double t) {
  Fields f{};
  // The floor keeps rem in 0..86399999 even before 1970: t = -1 gives days -1 and rem 86399999,
  // which is 1969-12-31 23:59:59.999.
  double days = std::floor(t / kMsPerDay);
  double rem = t - days * kMsPerDay;
  int64_t y;
  int m, d;
  CivilFromDays(static_cast<int64_t>(days), y, m, d);
  f.year = static_cast<double>(y);
  f.month = m - 1;
  f.date = d;
  f.hours = std::floor(rem / 3600000);
  f.minutes = std::floor(std::fmod(rem, 3600000) / 60000);
  f.seconds = std::floor(std::fmod(rem, 60000) / 1000);
  f.ms = std::fmod(rem, 1000);
  // The +11 lifts C++'s negative remainders for days before 1970 into range, so day -1 gives
  // (-1+11)%7 = 3.
  f.day = static_cast<double>(((static_cast<int64_t>(days) % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  return f;
}

// Any non-finite part gives NaN. Months past 11 or below 0 carry into the year: month 13 is
// February of year+1, and month -1 gives floor -1 and fmod -1+12 = 11, December of year-1. Date
// and smaller units are simply added, so January 32 lands on February 1. The casts truncate a
// fractional year or month.
double MakeTime(double year, double month, double date, double h, double mi, double s, double ms) {
  for (double v : {year, month, date, h, mi, s, ms})
    if (!std::isfinite(v)) return std::nan("");
  double ym = year + std::floor(month / 12);
  double mn = std::fmod(month, 12);
  if (mn < 0) mn += 12;
  double days = static_cast<double>(DaysFromCivil(static_cast<int64_t>(ym), static_cast<int64_t>(mn) + 1, 1)) +
                date - 1;
  return days * kMsPerDay + h * 3600000 + mi * 60000 + s * 1000 + ms;
}

double Now() {
  using namespace std::chrono;
  return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// Gives NaN for null, for any non-Date object and for a Date whose primitive is not a number; the
// getters and setters rely on this to report an invalid date.
double GetTime(Object* o) {
  if (!o || o->kind() != Object::Kind::Date || !o->primitive.IsNumber()) return std::nan("");
  return o->primitive.AsNumber();
}

void SetTime(Object* o, double t) {
  // Infinite times are stored as NaN, so an out-of-range date reads as invalid; objects of other
  // kinds are left unchanged.
  if (o && o->kind() == Object::Kind::Date) o->primitive = Value(std::isfinite(t) ? t : std::nan(""));
}

// One argument is a millisecond time converted by ToNumber. With two or more, missing fields
// default to date 1 and zeros, and years 0..99 mean 1900..1999, so Date(99, 11) is 1999-12-01.
Value DateCtor(Runtime& rt, CallArgs& c) {
  double t;
  if (c.size() == 0) {
    t = Now();
  } else if (c.size() == 1) {
    t = rt.ToNumber(c[0]);
  } else {
    double f[7] = {0, 0, 1, 0, 0, 0, 0};
    for (size_t i = 0; i < 7 && i < c.size(); ++i) f[i] = rt.ToNumber(c[i]);
    if (f[0] >= 0 && f[0] < 100) f[0] += 1900;
    t = MakeTime(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
  }
  // The time built from the arguments is not used here; a fresh Date holding Now() is made only to
  // be turned into text by ToString.
  if (!c.construct) {
    // Date() called as a function gives the current time as text.
    Object* d = rt.heap().Make<Object>(rt.dateProto, Object::Kind::Date);
    d->primitive = Value(Now());
    return Value(rt.ToString(Value(d)));
  }
  Object* o = c.thisv.AsObject();
  // The object becomes a Date before SetTime, because SetTime ignores objects of other kinds.
  o->SetKind(Object::Kind::Date);
  SetTime(o, t);
  return c.thisv;
}

enum DateField { kYear, kFullYear, kMonth, kDate, kDay, kHours, kMinutes, kSeconds, kMs };

// The callee's magic number, given at install time, picks the field; for example, getYear on a
// time in 2024 gives 124.
Value DateGet(Runtime& rt, CallArgs& c) {
  double t = GetTime(ThisObject(c));
  if (std::isnan(t)) return Value(std::nan(""));
  Fields f = Split(t);
  switch (c.callee->magic) {
    case kYear: return Value(f.year - 1900);
    case kFullYear: return Value(f.year);
    case kMonth: return Value(f.month);
    case kDate: return Value(f.date);
    case kDay: return Value(f.day);
    case kHours: return Value(f.hours);
    case kMinutes: return Value(f.minutes);
    case kSeconds: return Value(f.seconds);
    case kMs: return Value(f.ms);
    default: return Value();
  }
}

// An invalid time starts from 0, that is 1970-01-01 00:00. Fields left out keep their current
// values, and MakeTime carries any overflow, so setMonth(1) on 2000-01-31 gives February 31, which
// is 2000-03-02. The result is read back through GetTime, so it is NaN when the new time is not
// finite.
Value DateSet(Runtime& rt, CallArgs& c) {
  Object* o = ThisObject(c);
  double t = GetTime(o);
  if (std::isnan(t)) t = 0;
  Fields f = Split(t);
  auto arg = [&](size_t i, double dflt) { return i < c.size() ? rt.ToNumber(c[i]) : dflt; };
  switch (c.callee->magic) {
    case kYear:
    case kFullYear: {
      double y = arg(0, f.year);
      // Only setYear maps two-digit years to the 1900s; setFullYear(50) means year 50.
      if (c.callee->magic == kYear && y >= 0 && y < 100) y += 1900;
      f.year = y;
      f.month = arg(1, f.month);
      f.date = arg(2, f.date);
      break;
    }
    case kMonth:
      f.month = arg(0, f.month);
      f.date = arg(1, f.date);
      break;
    case kDate: f.date = arg(0, f.date); break;
    case kHours:
      f.hours = arg(0, f.hours);
      f.minutes = arg(1, f.minutes);
      f.seconds = arg(2, f.seconds);
      f.ms = arg(3, f.ms);
      break;
    case kMinutes:
      f.minutes = arg(0, f.minutes);
      f.seconds = arg(1, f.seconds);
      f.ms = arg(2, f.ms);
      break;
    case kSeconds:
      f.seconds = arg(0, f.seconds);
      f.ms = arg(1, f.ms);
      break;
    case kMs: f.ms = arg(0, f.ms); break;
    default: break;
  }
  double nt = MakeTime(f.year, f.month, f.date, f.hours, f.minutes, f.seconds, f.ms);
  SetTime(o, nt);
  return Value(GetTime(o));
}

Value DateGetTime(Runtime& rt, CallArgs& c) { return Value(GetTime(ThisObject(c))); }

Value DateSetTime(Runtime& rt, CallArgs& c) {
  SetTime(ThisObject(c), rt.ToNumber(c[0]));
  return Value(GetTime(ThisObject(c)));
}

Value DateTimezoneOffset(Runtime& rt, CallArgs& c) { return Value(0.0); }

// Time 0 prints as "Thu Jan 1 00:00:00 GMT+0000 1970": the date is not zero-padded and
// milliseconds are not shown.
Value DateToString(Runtime& rt, CallArgs& c) {
  double t = GetTime(ThisObject(c));
  if (std::isnan(t)) return Value("Invalid Date");
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  Fields f = Split(t);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s %s %d %02d:%02d:%02d GMT+0000 %.0f", days[static_cast<int>(f.day)],
                months[static_cast<int>(f.month)], static_cast<int>(f.date), static_cast<int>(f.hours),
                static_cast<int>(f.minutes), static_cast<int>(f.seconds), f.year);
  return Value(buf);
}

// Uses the constructor's field defaults and two-digit year rule but returns the millisecond
// number. With no arguments, year 0 becomes 1900, giving 1900-01-01.
Value DateUTC(Runtime& rt, CallArgs& c) {
  double f[7] = {0, 0, 1, 0, 0, 0, 0};
  for (size_t i = 0; i < 7 && i < c.size(); ++i) f[i] = rt.ToNumber(c[i]);
  if (f[0] >= 0 && f[0] < 100) f[0] += 1900;
  return Value(MakeTime(f[0], f[1], f[2], f[3], f[4], f[5], f[6]));
}

// --- Error.

Value ErrorCtor(Runtime& rt, CallArgs& c) {
  // Without new, a fresh object inheriting from rt.errorProto is made. Without a message argument
  // the object has no own message and reads the prototype's "Error".
  Object* o = c.construct ? c.thisv.AsObject() : rt.heap().Make<Object>(rt.errorProto);
  if (c.size() > 0 && !c[0].IsUndefined()) o->DefineOwn("message", c[0]);
  return Value(o);
}

Value ErrorToString(Runtime& rt, CallArgs& c) {
  Object* o = ThisObject(c);
  if (!o) return Value("Error");
  // Only the message is returned; the name is not included.
  return Value(rt.ToString(rt.Get(o, "message")));
}

// --- Key.

Value KeyIsDown(Runtime& rt, CallArgs& c) {
  int code = rt.ToInt32(c[0]);
  // True only while the player's keysDown holds this code, converted to int32.
  return Value(rt.player()->keysDown.count(code) > 0);
}

Value KeyGetCode(Runtime& rt, CallArgs& c) { return Value(static_cast<double>(rt.player()->lastKeyCode)); }

Value KeyGetAscii(Runtime& rt, CallArgs& c) { return Value(static_cast<double>(rt.player()->lastAscii)); }

Value KeyIsToggled(Runtime& rt, CallArgs& c) { return Value(false); }

// --- Mouse.

Value MouseShowHide(Runtime& rt, CallArgs& c) { return Value(1.0); }

// --- System.security: a movie played from a file may read other local
// files, or reach the network instead when its FileAttributes ask for it.

Value SandboxType(Runtime& rt, CallArgs&) {
  // Chosen by the movie's useNetwork flag. It is installed as a getter only, so each read calls it
  // again.
  return Value(rt.player()->movie().useNetwork ? "localWithNetwork" : "localWithFile");
}

}  // namespace

void InstallDateBuiltins(Runtime& rt) {
  Object* proto = rt.NewObject();
  // dateProto is set before the class is made, because DateCtor called as a function builds its
  // temporary Date on it.
  rt.dateProto = proto;
  FunctionObject* ctor = rt.NewClass("Date", DateCtor, proto);
  // Each field's getter, its UTC twin, setter and UTC twin (the year of two
  // digits has no UTC form, the day of the week no setter).
  rt.Methods(proto, {
      {"getYear", DateGet, kYear},
      {"setYear", DateSet, kYear},
      {"getFullYear", DateGet, kFullYear},
      {"getUTCFullYear", DateGet, kFullYear},
      {"setFullYear", DateSet, kFullYear},
      {"setUTCFullYear", DateSet, kFullYear},
      {"getMonth", DateGet, kMonth},
      {"getUTCMonth", DateGet, kMonth},
      {"setMonth", DateSet, kMonth},
      {"setUTCMonth", DateSet, kMonth},
      {"getDate", DateGet, kDate},
      {"getUTCDate", DateGet, kDate},
      {"setDate", DateSet, kDate},
      {"setUTCDate", DateSet, kDate},
      {"getDay", DateGet, kDay},
      {"getUTCDay", DateGet, kDay},
      {"getHours", DateGet, kHours},
      {"getUTCHours", DateGet, kHours},
      {"setHours", DateSet, kHours},
      {"setUTCHours", DateSet, kHours},
      {"getMinutes", DateGet, kMinutes},
      {"getUTCMinutes", DateGet, kMinutes},
      {"setMinutes", DateSet, kMinutes},
      {"setUTCMinutes", DateSet, kMinutes},
      {"getSeconds", DateGet, kSeconds},
      {"getUTCSeconds", DateGet, kSeconds},
      {"setSeconds", DateSet, kSeconds},
      {"setUTCSeconds", DateSet, kSeconds},
      {"getMilliseconds", DateGet, kMs},
      {"getUTCMilliseconds", DateGet, kMs},
      {"setMilliseconds", DateSet, kMs},
      {"setUTCMilliseconds", DateSet, kMs},
  });
  // These take no magic number; getTimezoneOffset reports 0 because local time is UTC here.
  rt.Methods(proto, {
      {"getTime", DateGetTime},
      {"valueOf", DateGetTime},
      {"setTime", DateSetTime},
      {"getTimezoneOffset", DateTimezoneOffset},
      {"toString", DateToString},
  });
  rt.Method(ctor, "UTC", DateUTC);
}

void InstallErrorBuiltins(Runtime& rt) {
  Object* proto = rt.NewObject();
  rt.errorProto = proto;
  rt.NewClass("Error", ErrorCtor, proto);
  // Both are hidden from enumeration; ErrorToString reads this message when an Error has none of
  // its own.
  proto->DefineOwn("name", Value("Error"), kDontEnum);
  proto->DefineOwn("message", Value("Error"), kDontEnum);
  rt.Method(proto, "toString", ErrorToString);
}

void InstallInputBuiltins(Runtime& rt) {
  Object* key = rt.NewObject();
  rt.keyObject = key;
  rt.global->DefineOwn("Key", Value(key), kDontEnum);
  // Gives Key its own _listeners array plus addListener, removeListener and broadcastMessage, so
  // listeners can be registered on it.
  InitBroadcaster(rt, key);
  rt.Methods(key, {
      {"isDown", KeyIsDown},
      {"getCode", KeyGetCode},
      {"getAscii", KeyGetAscii},
      {"isToggled", KeyIsToggled},
  });
  const struct {
    const char* name;
    int code;
  } keys[] = {{"BACKSPACE", 8}, {"CAPSLOCK", 20}, {"CONTROL", 17}, {"DELETEKEY", 46}, {"DOWN", 40},
              {"END", 35},      {"ENTER", 13},    {"ESCAPE", 27},  {"HOME", 36},      {"INSERT", 45},
              {"LEFT", 37},     {"PGDN", 34},     {"PGUP", 33},    {"RIGHT", 39},     {"SHIFT", 16},
              {"SPACE", 32},    {"TAB", 9},       {"UP", 38},      {"ALT", 18}};
  // The key code constants are hidden, undeletable and read-only.
  for (auto& k : keys) key->DefineOwn(k.name, Value(static_cast<double>(k.code)), kDontEnum | kDontDelete | kReadOnly);

  Object* mouse = rt.NewObject();
  rt.mouseObject = mouse;
  rt.global->DefineOwn("Mouse", Value(mouse), kDontEnum);
  InitBroadcaster(rt, mouse);
  rt.Methods(mouse, {
      {"show", MouseShowHide},
      {"hide", MouseShowHide},
  });

  Object* system = rt.NewObject();
  rt.global->DefineOwn("System", Value(system), kDontEnum);
  // The capabilities are fixed values, not read from the machine the player runs on.
  Object* caps = rt.NewObject();
  system->DefineOwn("capabilities", Value(caps), kDontEnum);
  caps->DefineOwn("version", Value("WIN 9,0,0,0"));
  caps->DefineOwn("os", Value("Windows XP"));
  caps->DefineOwn("playerType", Value("StandAlone"));
  caps->DefineOwn("language", Value("en"));
  caps->DefineOwn("screenResolutionX", Value(1024.0));
  caps->DefineOwn("screenResolutionY", Value(768.0));
  caps->DefineOwn("hasAudio", Value(false));
  caps->DefineOwn("manufacturer", Value("Velmora"));
  system->DefineOwn("useCodepage", Value(false), kDontEnum);
  Object* security = rt.NewObject();
  system->DefineOwn("security", Value(security), kDontEnum);
  // A getter with no setter, hidden and undeletable.
  security->DefineAccessor("sandboxType", rt.NewNative(SandboxType, "sandboxType"), nullptr, kDontEnum | kDontDelete);
}

}  // namespace vlm::avm1
