// inspector: finds windows from inside Wine and reports on them or acts on them.
//
// The end-to-end harness runs it as `wine inspector.exe COMMAND ...` next to the
// program under test. Every report is one JSON object per line on stdout, plain
// ASCII (texts are read with the wide API and anything outside ASCII is written
// as a \uXXXX escape, so the output never depends on the Wine code page).
//
//   [--desktop NAME] COMMAND ...   look at the windows of another desktop
//                                  (a Wine virtual desktop started with
//                                  `explorer /desktop=NAME,WxH`)
//   find [FILTER...] [--all]       top-level windows; visible ones unless --all
//   wait [FILTER...] [--all] [--gone] [--timeout MS]
//                                  until a match exists (or none with --gone);
//                                  prints the matches (with --gone: the windows
//                                  still there when it times out)
//   info HWND                      one window, top-level or child
//   children HWND                  all descendants of HWND, in Z order
//   dialog HWND                    one object: title, texts, buttons
//   click [--bm] HWND TEXT         press the button captioned TEXT (the '&'
//                                  mnemonic ignored, case-insensitive) by
//                                  posting WM_COMMAND/BN_CLICKED to its parent,
//                                  or BM_CLICK to the button with --bm
//   post HWND MSG WPARAM LPARAM    PostMessage; MSG is a number or a name
//   send HWND MSG WPARAM LPARAM    SendMessageTimeout (5 s); prints the result
//   close HWND                     posts WM_CLOSE
//   foreground [HWND]              report the foreground window, or make HWND
//                                  the foreground window and report it
//   screen                         screen size, colour depth, work area
//
// FILTER: --class C (exact, case-insensitive), --title T (exact),
//         --title-has T (substring), --pid P (Windows pid), --exe NAME
//         (process image name, case-insensitive).
// Numbers (HWND, MSG, WPARAM, LPARAM, P) are decimal or 0x-prefixed hex.
// Exit codes: 0 found / done, 1 not found / timed out / refused, 2 usage.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <fcntl.h>
#include <io.h>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kOk = 0;
constexpr int kNotFound = 1;
constexpr int kUsage = 2;

// ---------------------------------------------------------------- arguments

// Splits the wide command line by the rules of the Microsoft C runtime, so that
// texts outside the ANSI code page survive (Wine builds the command line from
// the Unix argv by the same rules).
std::vector<std::wstring> split_command_line(const wchar_t* p) {
  std::vector<std::wstring> out;
  // The program name: quoted without escapes, or up to the first blank.
  if (*p == L'"') {
    ++p;
    while (*p && *p != L'"') ++p;
    if (*p) ++p;
  } else {
    while (*p && *p != L' ' && *p != L'\t') ++p;
  }
  for (;;) {
    while (*p == L' ' || *p == L'\t') ++p;
    if (!*p) break;
    std::wstring arg;
    bool quoted = false;
    while (*p) {
      size_t slashes = 0;
      while (*p == L'\\') { ++slashes; ++p; }
      if (*p == L'"') {
        arg.append(slashes / 2, L'\\');
        if (slashes % 2) {
          arg += L'"';
          ++p;
        } else if (quoted && p[1] == L'"') {
          arg += L'"';
          p += 2;
        } else {
          quoted = !quoted;
          ++p;
        }
        continue;
      }
      arg.append(slashes, L'\\');
      if (!*p || (!quoted && (*p == L' ' || *p == L'\t'))) break;
      arg += *p++;
    }
    out.push_back(arg);
  }
  return out;
}

bool parse_number(const std::wstring& s, long long& value) {
  if (s.empty()) return false;
  wchar_t* end = nullptr;
  bool negative = s[0] == L'-';
  unsigned long long v = wcstoull(s.c_str() + (negative ? 1 : 0), &end, 0);
  if (!end || *end) return false;
  value = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
  return true;
}

bool parse_hwnd(const std::wstring& s, HWND& hwnd) {
  long long v = 0;
  if (!parse_number(s, v) || v == 0) return false;
  hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(v));
  return true;
}

struct MessageName {
  const wchar_t* name;
  UINT value;
};

constexpr MessageName kMessages[] = {
    {L"WM_NULL", WM_NULL},           {L"WM_DESTROY", WM_DESTROY},
    {L"WM_SIZE", WM_SIZE},           {L"WM_ACTIVATE", WM_ACTIVATE},
    {L"WM_SETFOCUS", WM_SETFOCUS},   {L"WM_PAINT", WM_PAINT},
    {L"WM_CLOSE", WM_CLOSE},         {L"WM_QUIT", WM_QUIT},
    {L"WM_KEYDOWN", WM_KEYDOWN},     {L"WM_KEYUP", WM_KEYUP},
    {L"WM_CHAR", WM_CHAR},           {L"WM_SYSKEYDOWN", WM_SYSKEYDOWN},
    {L"WM_SYSKEYUP", WM_SYSKEYUP},   {L"WM_COMMAND", WM_COMMAND},
    {L"WM_SYSCOMMAND", WM_SYSCOMMAND}, {L"WM_TIMER", WM_TIMER},
    {L"WM_MOUSEMOVE", WM_MOUSEMOVE}, {L"WM_LBUTTONDOWN", WM_LBUTTONDOWN},
    {L"WM_LBUTTONUP", WM_LBUTTONUP}, {L"WM_LBUTTONDBLCLK", WM_LBUTTONDBLCLK},
    {L"WM_RBUTTONDOWN", WM_RBUTTONDOWN}, {L"WM_RBUTTONUP", WM_RBUTTONUP},
    {L"WM_USER", WM_USER},           {L"WM_APP", WM_APP},
};

// A message number, a name from the table, or NAME+N (e.g. WM_USER+1).
bool parse_message(const std::wstring& s, UINT& msg) {
  long long v = 0;
  if (parse_number(s, v)) {
    msg = static_cast<UINT>(v);
    return true;
  }
  std::wstring name = s;
  long long offset = 0;
  size_t plus = s.find(L'+');
  if (plus != std::wstring::npos) {
    name = s.substr(0, plus);
    if (!parse_number(s.substr(plus + 1), offset)) return false;
  }
  for (const auto& m : kMessages) {
    if (_wcsicmp(m.name, name.c_str()) == 0) {
      msg = m.value + static_cast<UINT>(offset);
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- output

std::string json_string(const std::wstring& s) {
  std::string out = "\"";
  for (wchar_t c : s) {
    switch (c) {
      case L'"': out += "\\\""; break;
      case L'\\': out += "\\\\"; break;
      case L'\n': out += "\\n"; break;
      case L'\r': out += "\\r"; break;
      case L'\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c > 0x7e) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string hex(uintptr_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "\"0x%lx\"", static_cast<unsigned long>(v));
  return buf;
}

std::string hwnd_value(HWND h) { return h ? hex(reinterpret_cast<uintptr_t>(h)) : "null"; }

std::string rect_value(const RECT& r) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "[%ld, %ld, %ld, %ld]", r.left, r.top, r.right, r.bottom);
  return buf;
}

std::string pair_value(long a, long b) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "[%ld, %ld]", a, b);
  return buf;
}

// Builds one JSON object, member by member.
class Object {
 public:
  Object& raw(const char* key, const std::string& value) {
    text_ += text_.empty() ? "{" : ", ";
    text_ += '"';
    text_ += key;
    text_ += "\": ";
    text_ += value;
    return *this;
  }
  Object& str(const char* key, const std::wstring& value) { return raw(key, json_string(value)); }
  Object& num(const char* key, long long value) { return raw(key, std::to_string(value)); }
  Object& flag(const char* key, bool value) { return raw(key, value ? "true" : "false"); }
  std::string text() const { return text_.empty() ? "{}" : text_ + "}"; }

 private:
  std::string text_;
};

void print_line(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// ---------------------------------------------------------------- windows

std::wstring class_of(HWND h) {
  wchar_t buf[256] = L"";
  GetClassNameW(h, buf, 256);
  return buf;
}

// The caption as the window manager keeps it: never sends a message, so a hung
// program cannot block the inspector.
std::wstring title_of(HWND h) {
  std::vector<wchar_t> buf(4096, L'\0');
  InternalGetWindowText(h, buf.data(), static_cast<int>(buf.size()));
  return buf.data();
}

// The text a control reports for WM_GETTEXT (an edit control keeps its text to
// itself); falls back to the stored caption when the owner does not answer.
std::wstring text_of(HWND h) {
  std::vector<wchar_t> buf(8192, L'\0');
  DWORD_PTR got = 0;
  if (SendMessageTimeoutW(h, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()),
                          SMTO_ABORTIFHUNG, 1000, &got))
    return buf.data();
  return title_of(h);
}

std::wstring strip_mnemonic(const std::wstring& s) {
  std::wstring out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == L'&' && i + 1 < s.size()) ++i;
    out += s[i];
  }
  return out;
}

bool is_push_button(HWND h) {
  if (_wcsicmp(class_of(h).c_str(), L"Button") != 0) return false;
  LONG type = GetWindowLongW(h, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

std::map<DWORD, std::wstring> process_names() {
  std::map<DWORD, std::wstring> names;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return names;
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof entry;
  for (BOOL ok = Process32FirstW(snap, &entry); ok; ok = Process32NextW(snap, &entry)) {
    std::wstring name = entry.szExeFile;
    size_t slash = name.find_last_of(L"\\/");
    names[entry.th32ProcessID] = slash == std::wstring::npos ? name : name.substr(slash + 1);
  }
  CloseHandle(snap);
  return names;
}

std::string layered_value(HWND h, LONG exstyle) {
  if (!(exstyle & WS_EX_LAYERED)) return "null";
  COLORREF key = 0;
  BYTE alpha = 0;
  DWORD flags = 0;
  // Fails for a window drawn with UpdateLayeredWindow.
  if (!GetLayeredWindowAttributes(h, &key, &alpha, &flags))
    return Object().flag("attributes", false).text();
  return Object()
      .flag("attributes", true)
      .num("flags", flags)
      .num("alpha", alpha)
      .raw("key", hex(key))
      .text();
}

std::string region_value(HWND h) {
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  int type = GetWindowRgn(h, rgn);
  std::string out = "null";
  if (type != ERROR) {
    RECT box = {};
    GetRgnBox(rgn, &box);
    DWORD size = GetRegionData(rgn, 0, nullptr);
    long rects = 0;
    if (size >= sizeof(RGNDATAHEADER)) {
      std::vector<char> data(size);
      if (GetRegionData(rgn, size, reinterpret_cast<RGNDATA*>(data.data())))
        rects = static_cast<long>(reinterpret_cast<RGNDATA*>(data.data())->rdh.nCount);
    }
    const wchar_t* kind = type == NULLREGION ? L"empty" : type == SIMPLEREGION ? L"simple" : L"complex";
    out = Object().str("type", kind).raw("box", rect_value(box)).num("rects", rects).text();
  }
  DeleteObject(rgn);
  return out;
}

// The X11 window Wine made for a top-level window (0 when it has none, e.g. it
// was never shown): the id xdotool and xwininfo take.
uintptr_t xid_of(HWND h) {
  return reinterpret_cast<uintptr_t>(GetPropW(h, L"__wine_x11_whole_window"));
}

int direct_children(HWND h) {
  int n = 0;
  for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++n;
  return n;
}

// The full report of one window. `names` maps Windows pids to image names.
std::string window_record(HWND h, const std::map<DWORD, std::wstring>& names) {
  DWORD pid = 0;
  DWORD tid = GetWindowThreadProcessId(h, &pid);
  LONG style = GetWindowLongW(h, GWL_STYLE);
  LONG exstyle = GetWindowLongW(h, GWL_EXSTYLE);
  RECT wr = {}, cr = {};
  GetWindowRect(h, &wr);
  GetClientRect(h, &cr);
  POINT origin = {0, 0};
  ClientToScreen(h, &origin);

  GUITHREADINFO gui;
  gui.cbSize = sizeof gui;
  HWND focus = nullptr;
  if (GetGUIThreadInfo(tid, &gui) && gui.hwndFocus && (gui.hwndFocus == h || IsChild(h, gui.hwndFocus)))
    focus = gui.hwndFocus;

  HWND parent = GetAncestor(h, GA_PARENT);
  if (parent == GetDesktopWindow()) parent = nullptr;
  auto name = names.find(pid);

  Object o;
  o.raw("hwnd", hwnd_value(h))
      .str("class", class_of(h))
      .str("title", title_of(h))
      .num("pid", pid)
      .num("tid", tid)
      .str("exe", name == names.end() ? std::wstring() : name->second)
      .flag("visible", IsWindowVisible(h))
      .flag("iconic", IsIconic(h))
      .flag("zoomed", IsZoomed(h))
      .flag("enabled", IsWindowEnabled(h))
      .raw("rect", rect_value(wr))
      .raw("client", pair_value(cr.right - cr.left, cr.bottom - cr.top))
      .raw("client_origin", pair_value(origin.x, origin.y))
      .raw("style", hex(static_cast<DWORD>(style)))
      .raw("exstyle", hex(static_cast<DWORD>(exstyle)))
      .raw("owner", hwnd_value(GetWindow(h, GW_OWNER)))
      .raw("parent", hwnd_value(parent))
      .raw("layered", layered_value(h, exstyle))
      .raw("region", region_value(h))
      .flag("foreground", GetForegroundWindow() == h)
      .raw("focus", hwnd_value(focus))
      .num("children", direct_children(h))
      .raw("xid", hex(xid_of(h)));
  return o.text();
}

std::string child_record(HWND h) {
  RECT wr = {};
  GetWindowRect(h, &wr);
  Object o;
  o.raw("hwnd", hwnd_value(h))
      .raw("parent", hwnd_value(GetAncestor(h, GA_PARENT)))
      .str("class", class_of(h))
      .str("text", text_of(h))
      .num("id", GetDlgCtrlID(h))
      .raw("rect", rect_value(wr))
      .flag("visible", IsWindowVisible(h))
      .flag("enabled", IsWindowEnabled(h))
      .raw("style", hex(static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE))))
      .raw("exstyle", hex(static_cast<DWORD>(GetWindowLongW(h, GWL_EXSTYLE))));
  return o.text();
}

BOOL CALLBACK collect_window(HWND h, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(h);
  return TRUE;
}

std::vector<HWND> descendants(HWND parent) {
  std::vector<HWND> out;
  EnumChildWindows(parent, collect_window, reinterpret_cast<LPARAM>(&out));
  return out;
}

std::vector<HWND> top_levels() {
  std::vector<HWND> out;
  EnumWindows(collect_window, reinterpret_cast<LPARAM>(&out));
  return out;
}

struct Filter {
  bool has_class = false, has_title = false, has_title_part = false, has_pid = false;
  bool has_exe = false, all = false;
  std::wstring cls, title, title_part, exe;
  DWORD pid = 0;

  bool matches(HWND h, const std::map<DWORD, std::wstring>& names) const {
    if (!all && !IsWindowVisible(h)) return false;
    if (has_class && _wcsicmp(class_of(h).c_str(), cls.c_str()) != 0) return false;
    if (has_title || has_title_part) {
      std::wstring t = title_of(h);
      if (has_title && t != title) return false;
      if (has_title_part && t.find(title_part) == std::wstring::npos) return false;
    }
    if (has_pid || has_exe) {
      DWORD p = 0;
      GetWindowThreadProcessId(h, &p);
      if (has_pid && p != pid) return false;
      if (has_exe) {
        auto it = names.find(p);
        if (it == names.end() || _wcsicmp(it->second.c_str(), exe.c_str()) != 0) return false;
      }
    }
    return true;
  }
};

std::vector<HWND> matching(const Filter& f, const std::map<DWORD, std::wstring>& names) {
  std::vector<HWND> out;
  for (HWND h : top_levels())
    if (f.matches(h, names)) out.push_back(h);
  return out;
}

// ---------------------------------------------------------------- commands

int usage(const char* why) {
  std::fprintf(stderr,
               "inspector: %s\n"
               "usage: inspector [--desktop NAME] COMMAND ...\n"
               "  find [--class C] [--title T] [--title-has T] [--pid P] [--exe NAME] [--all]\n"
               "  wait [same filters] [--gone] [--timeout MS]\n"
               "  info HWND | children HWND | dialog HWND | close HWND\n"
               "  click [--bm] HWND TEXT\n"
               "  post HWND MSG WPARAM LPARAM | send HWND MSG WPARAM LPARAM\n"
               "  foreground [HWND] | screen\n",
               why);
  return kUsage;
}

int fail(const char* why) {
  std::fprintf(stderr, "inspector: %s\n", why);
  return kNotFound;
}

using Args = std::vector<std::wstring>;

// The desktop named by --desktop (empty: the one the inspector started on).
std::wstring g_desktop;

// Moves this thread to g_desktop, whose windows EnumWindows and the other calls
// then see. A virtual desktop exists only once its explorer.exe is up, so
// `wait` keeps trying; the other commands give up at once.
bool attach_desktop() {
  static bool attached = false;
  if (attached || g_desktop.empty()) return true;
  HDESK desk = OpenDesktopW(g_desktop.c_str(), 0, FALSE, GENERIC_ALL);
  if (!desk) return false;
  if (!SetThreadDesktop(desk)) {
    CloseDesktop(desk);
    return false;
  }
  attached = true;
  return true;
}

// Reads the filter options of find and wait; `extra` handles the others.
template <typename Extra>
bool parse_filter(const Args& a, size_t from, Filter& f, Extra extra) {
  for (size_t i = from; i < a.size(); ++i) {
    const std::wstring& o = a[i];
    bool has_value = i + 1 < a.size();
    if (o == L"--all") {
      f.all = true;
    } else if (o == L"--class" && has_value) {
      f.has_class = true, f.cls = a[++i];
    } else if (o == L"--title" && has_value) {
      f.has_title = true, f.title = a[++i];
    } else if (o == L"--title-has" && has_value) {
      f.has_title_part = true, f.title_part = a[++i];
    } else if (o == L"--exe" && has_value) {
      f.has_exe = true, f.exe = a[++i];
    } else if (o == L"--pid" && has_value) {
      long long v = 0;
      if (!parse_number(a[++i], v)) return false;
      f.has_pid = true, f.pid = static_cast<DWORD>(v);
    } else if (!extra(a, i)) {
      return false;
    }
  }
  return true;
}

int cmd_find(const Args& a) {
  Filter f;
  if (!parse_filter(a, 1, f, [](const Args&, size_t&) { return false; }))
    return usage("bad find arguments");
  auto names = process_names();
  auto found = matching(f, names);
  for (HWND h : found) print_line(window_record(h, names));
  return found.empty() ? kNotFound : kOk;
}

int cmd_wait(const Args& a) {
  Filter f;
  bool gone = false;
  long long timeout = 10000;
  bool ok = parse_filter(a, 1, f, [&](const Args& args, size_t& i) {
    if (args[i] == L"--gone") {
      gone = true;
      return true;
    }
    if (args[i] == L"--timeout" && i + 1 < args.size()) return parse_number(args[++i], timeout);
    return false;
  });
  if (!ok || timeout < 0) return usage("bad wait arguments");
  DWORD start = GetTickCount();
  for (;;) {
    auto names = process_names();
    std::vector<HWND> found;
    if (attach_desktop()) found = matching(f, names);
    bool done = gone ? found.empty() : !found.empty();
    bool late = GetTickCount() - start >= static_cast<DWORD>(timeout);
    if (done || late) {
      if (!gone || !done)
        for (HWND h : found) print_line(window_record(h, names));
      return done ? kOk : kNotFound;
    }
    Sleep(50);
  }
}

bool window_arg(const Args& a, size_t i, HWND& h) { return i < a.size() && parse_hwnd(a[i], h); }

int cmd_info(const Args& a) {
  HWND h;
  if (a.size() != 2 || !window_arg(a, 1, h)) return usage("info HWND");
  if (!IsWindow(h)) return fail("no such window");
  print_line(window_record(h, process_names()));
  return kOk;
}

int cmd_children(const Args& a) {
  HWND h;
  if (a.size() != 2 || !window_arg(a, 1, h)) return usage("children HWND");
  if (!IsWindow(h)) return fail("no such window");
  for (HWND c : descendants(h)) print_line(child_record(c));
  return kOk;
}

std::string string_list(const std::vector<std::wstring>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + json_string(items[i]);
  return out + "]";
}

int cmd_dialog(const Args& a) {
  HWND h;
  if (a.size() != 2 || !window_arg(a, 1, h)) return usage("dialog HWND");
  if (!IsWindow(h)) return fail("no such window");
  std::vector<std::wstring> texts, buttons;
  for (HWND c : descendants(h)) {
    if (!IsWindowVisible(c)) continue;
    std::wstring t = text_of(c);
    if (is_push_button(c))
      buttons.push_back(strip_mnemonic(t));
    else if (!t.empty())
      texts.push_back(t);
  }
  print_line(Object()
                 .raw("hwnd", hwnd_value(h))
                 .str("class", class_of(h))
                 .str("title", title_of(h))
                 .raw("texts", string_list(texts))
                 .raw("buttons", string_list(buttons))
                 .text());
  return kOk;
}

bool same_caption(const std::wstring& caption, const std::wstring& wanted) {
  return _wcsicmp(strip_mnemonic(caption).c_str(), strip_mnemonic(wanted).c_str()) == 0;
}

int cmd_click(const Args& a) {
  size_t i = 1;
  bool bm = i < a.size() && a[i] == L"--bm";
  if (bm) ++i;
  HWND h;
  if (a.size() != i + 2 || !window_arg(a, i, h)) return usage("click [--bm] HWND TEXT");
  if (!IsWindow(h)) return fail("no such window");
  // Push buttons first, then any other control with that caption (an owner-drawn
  // or custom button class), visible ones only: nobody can click a hidden one.
  HWND button = nullptr;
  for (int pass = 0; pass < 2 && !button; ++pass)
    for (HWND c : descendants(h))
      if (IsWindowVisible(c) && (pass == 1 || is_push_button(c)) && same_caption(text_of(c), a[i + 1])) {
        button = c;
        break;
      }
  if (!button) return fail("no visible button with that caption");
  print_line(child_record(button));
  if (!IsWindowEnabled(button)) return fail("the button is disabled");
  BOOL posted;
  if (bm) {
    posted = PostMessageW(button, BM_CLICK, 0, 0);
  } else {
    WPARAM wp = MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED);
    posted = PostMessageW(GetParent(button), WM_COMMAND, wp, reinterpret_cast<LPARAM>(button));
  }
  return posted ? kOk : fail("PostMessage failed");
}

int cmd_message(const Args& a, bool send) {
  HWND h;
  UINT msg = 0;
  long long wp = 0, lp = 0;
  if (a.size() != 5 || !window_arg(a, 1, h) || !parse_message(a[2], msg) || !parse_number(a[3], wp) ||
      !parse_number(a[4], lp))
    return usage(send ? "send HWND MSG WPARAM LPARAM" : "post HWND MSG WPARAM LPARAM");
  if (!IsWindow(h)) return fail("no such window");
  auto w = static_cast<WPARAM>(wp);
  auto l = static_cast<LPARAM>(lp);
  if (!send) return PostMessageW(h, msg, w, l) ? kOk : fail("PostMessage failed");
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(h, msg, w, l, SMTO_ABORTIFHUNG, 5000, &result))
    return fail("the window did not answer");
  print_line(Object().num("result", static_cast<long long>(result)).text());
  return kOk;
}

int cmd_close(const Args& a) {
  HWND h;
  if (a.size() != 2 || !window_arg(a, 1, h)) return usage("close HWND");
  if (!IsWindow(h)) return fail("no such window");
  return PostMessageW(h, WM_CLOSE, 0, 0) ? kOk : fail("PostMessage failed");
}

int cmd_foreground(const Args& a) {
  if (a.size() == 1) {
    HWND fg = GetForegroundWindow();
    if (!fg) return fail("no foreground window");
    print_line(window_record(fg, process_names()));
    return kOk;
  }
  HWND h;
  if (a.size() != 2 || !window_arg(a, 1, h)) return usage("foreground [HWND]");
  if (!IsWindow(h)) return fail("no such window");
  SetForegroundWindow(h);
  // The change reaches the window's own thread asynchronously.
  for (int i = 0; i < 40 && GetForegroundWindow() != h; ++i) Sleep(25);
  print_line(window_record(h, process_names()));
  return GetForegroundWindow() == h ? kOk : fail("the window did not become the foreground window");
}

int cmd_screen(const Args& a) {
  if (a.size() != 1) return usage("screen");
  HDC dc = GetDC(nullptr);
  int bpp = GetDeviceCaps(dc, BITSPIXEL);
  int hz = GetDeviceCaps(dc, VREFRESH);
  ReleaseDC(nullptr, dc);
  RECT work = {};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  print_line(Object()
                 .num("w", GetSystemMetrics(SM_CXSCREEN))
                 .num("h", GetSystemMetrics(SM_CYSCREEN))
                 .num("bpp", bpp)
                 .num("hz", hz)
                 .raw("work", rect_value(work))
                 .text());
  return kOk;
}

int run(Args a) {
  if (a.size() >= 2 && a[0] == L"--desktop") {
    g_desktop = a[1];
    a.erase(a.begin(), a.begin() + 2);
  }
  if (a.empty()) return usage("no command");
  const std::wstring& c = a[0];
  if (c != L"wait" && !attach_desktop()) return fail("cannot open that desktop");
  if (c == L"find") return cmd_find(a);
  if (c == L"wait") return cmd_wait(a);
  if (c == L"info") return cmd_info(a);
  if (c == L"children") return cmd_children(a);
  if (c == L"dialog") return cmd_dialog(a);
  if (c == L"click") return cmd_click(a);
  if (c == L"post") return cmd_message(a, false);
  if (c == L"send") return cmd_message(a, true);
  if (c == L"close") return cmd_close(a);
  if (c == L"foreground") return cmd_foreground(a);
  if (c == L"screen") return cmd_screen(a);
  return usage("unknown command");
}

}  // namespace

int main() {
  // Plain "\n" line ends: the reader is a Unix program.
  _setmode(_fileno(stdout), _O_BINARY);
  return run(split_command_line(GetCommandLineW()));
}
