// winprobe: starts the Windows program and works it as a person would, checking what it
// shows, for the process test under Wine (scripts/windows.sh test), as xwin does under X.
//
//   winprobe EXE SHOW STEP...
//
// Starts EXE, with SHOW (a number, the SW_* show state) in its start-up information, or
// with none for "-". EXE may be a shortcut (.lnk): then its target is started, with its
// arguments in its working folder, as Explorer would, after a line
//   shortcut TARGET|ARGUMENTS|FOLDER|ICON,INDEX
// Then it runs the steps in order, each on the program's visible top-level
// windows found by their exact title:
//   wait=TITLE          such a window appears within 20 s
//   absent=TITLE        there is none
//   state=TITLE:STATE   the window is "normal", "maximized" or "minimized"
//   shot=TITLE:FILE     saves the window as the screen shows it, frame included, as a
//                       24-bit BMP file; prints "shot CX CY CW CH", its client area in it
//   click=TITLE:X,Y     a left click at (X, Y) of its client area
//   dclick=TITLE:X,Y    a double click there
//   close=TITLE         asks it to close (WM_CLOSE), as its close box does
//   logoff              what Windows sends every top-level window of the program when the
//                       user logs off: WM_QUERYENDSESSION, then WM_ENDSESSION
//   sleep=MS            waits
//   exit=CODE           the program ends within 20 s with this exit code
// Prints "ok" or "FAIL" with each step; exits 1 when one failed. The program is ended if it
// still runs at the end.

#include <windows.h>

#include <shlobj.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

PROCESS_INFORMATION program{};

std::string Utf8(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), size, nullptr,
                        nullptr);
    return out;
}

std::wstring Title(HWND window) {
    wchar_t title[512] = {};
    GetWindowTextW(window, title, 512);
    return title;
}

// The program's top-level windows; only the visible ones unless `all`.
std::vector<HWND> Windows(bool all) {
    struct Search {
        bool all;
        std::vector<HWND> found;
    } search{all, {}};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* search = reinterpret_cast<Search*>(data);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process == program.dwProcessId && (search->all || IsWindowVisible(window)))
                search->found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND Find(const std::wstring& title) {
    for (HWND window : Windows(false))
        if (Title(window) == title)
            return window;
    return nullptr;
}

HWND WaitFor(const std::wstring& title, DWORD milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    for (;;) {
        if (HWND window = Find(title))
            return window;
        if (GetTickCount64() >= end)
            return nullptr;
        Sleep(100);
    }
}

// "TITLE:REST" split at the first colon (a file name may hold one, as in "Z:\x.bmp").
bool Split(const std::wstring& value, std::wstring& title, std::wstring& rest) {
    const auto colon = value.find(L':');
    if (colon == std::wstring::npos)
        return false;
    title = value.substr(0, colon);
    rest = value.substr(colon + 1);
    return true;
}

void MouseAt(POINT point, DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = LONG(point.x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1));
    input.mi.dy = LONG(point.y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1));
    input.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | flags;
    SendInput(1, &input, sizeof input);
}

bool Click(HWND window, const std::wstring& at, int clicks) {
    POINT point{};
    if (swscanf(at.c_str(), L"%ld,%ld", &point.x, &point.y) != 2)
        return false;
    ClientToScreen(window, &point);
    SetForegroundWindow(window);
    MouseAt(point, 0);
    Sleep(100);
    for (int i = 0; i < clicks; ++i) {
        MouseAt(point, MOUSEEVENTF_LEFTDOWN);
        Sleep(30);
        MouseAt(point, MOUSEEVENTF_LEFTUP);
        Sleep(60);
    }
    Sleep(300);
    return true;
}

// The window's rectangle of the screen, read back from the screen as a BMP file.
bool Shot(HWND window, const std::wstring& file) {
    RECT frame{};
    GetWindowRect(window, &frame);
    POINT client{0, 0};
    ClientToScreen(window, &client);
    RECT clientSize{};
    GetClientRect(window, &clientSize);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    if (width <= 0 || height <= 0)
        return false;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height; // bottom-up rows, as BMP files keep them
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    const DWORD stride = (DWORD(width) * 3 + 3) & ~3u;
    std::vector<char> pixels(size_t(stride) * height);
    const int rows = GetDIBits(memory, bitmap, 0, height, pixels.data(),
                               reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (rows != height)
        return false;
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42; // "BM"
    header.bfOffBits = sizeof header + sizeof info;
    header.bfSize = header.bfOffBits + DWORD(pixels.size());
    FILE* out = _wfopen(file.c_str(), L"wb");
    if (!out)
        return false;
    const bool written = std::fwrite(&header, sizeof header, 1, out) == 1 &&
                         std::fwrite(&info, sizeof info, 1, out) == 1 &&
                         std::fwrite(pixels.data(), pixels.size(), 1, out) == 1;
    std::fclose(out);
    std::printf("shot %ld %ld %ld %ld\n", client.x - frame.left, client.y - frame.top,
                clientSize.right, clientSize.bottom);
    return written;
}

// Every top-level window of the program is asked whether the session may end, and must
// agree; then each that still exists is told that it ends.
bool LogOff() {
    const std::vector<HWND> windows = Windows(true);
    for (HWND window : windows) {
        DWORD_PTR agreed = 0;
        if (IsWindow(window) &&
            (!SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                  SMTO_ABORTIFHUNG, 5000, &agreed) ||
             !agreed))
            return false;
    }
    for (HWND window : windows) {
        DWORD_PTR ignored = 0;
        if (IsWindow(window))
            SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG,
                                5000, &ignored);
    }
    return true;
}

// What the shell reads from a shortcut file.
struct Shortcut {
    std::wstring target, arguments, folder, icon;
    int iconIndex = 0;
};

bool ReadShortcut(const std::wstring& path, Shortcut& shortcut) {
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    bool ok = SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IShellLinkW, reinterpret_cast<void**>(&link))) &&
              SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
              SUCCEEDED(file->Load(path.c_str(), STGM_READ));
    wchar_t text[MAX_PATH] = {};
    if (ok && SUCCEEDED(link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH)))
        shortcut.target = text;
    if (ok && SUCCEEDED(link->GetArguments(text, MAX_PATH)))
        shortcut.arguments = text;
    if (ok && SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH)))
        shortcut.folder = text;
    if (ok && SUCCEEDED(link->GetIconLocation(text, MAX_PATH, &shortcut.iconIndex)))
        shortcut.icon = text;
    if (file)
        file->Release();
    if (link)
        link->Release();
    return ok && !shortcut.target.empty();
}

bool Step(const std::wstring& step) {
    const auto equals = step.find(L'=');
    const std::wstring name = step.substr(0, equals);
    const std::wstring value = equals == std::wstring::npos ? L"" : step.substr(equals + 1);
    std::wstring title, rest;
    if (name == L"wait")
        return WaitFor(value, 20000) != nullptr;
    if (name == L"absent")
        return Find(value) == nullptr;
    if (name == L"state" && Split(value, title, rest)) {
        HWND window = Find(title);
        const wchar_t* state = !window            ? L"none"
                               : IsIconic(window) ? L"minimized"
                               : IsZoomed(window) ? L"maximized"
                                                  : L"normal";
        std::printf("state %s\n", Utf8(state).c_str());
        return rest == state;
    }
    if (name == L"shot" && Split(value, title, rest)) {
        HWND window = Find(title);
        return window && Shot(window, rest);
    }
    if ((name == L"click" || name == L"dclick") && Split(value, title, rest)) {
        HWND window = Find(title);
        return window && Click(window, rest, name == L"click" ? 1 : 2);
    }
    if (name == L"close") {
        HWND window = Find(value);
        return window && PostMessageW(window, WM_CLOSE, 0, 0);
    }
    if (name == L"logoff")
        return LogOff();
    if (name == L"sleep") {
        Sleep(DWORD(_wtoi(value.c_str())));
        return true;
    }
    if (name == L"exit") {
        DWORD code = 0;
        const bool ended = WaitForSingleObject(program.hProcess, 20000) == WAIT_OBJECT_0 &&
                           GetExitCodeProcess(program.hProcess, &code);
        std::printf("exit code %lu\n", ended ? code : 259UL);
        return ended && code == DWORD(_wtoi(value.c_str()));
    }
    std::printf("unknown step\n");
    return false;
}

} // namespace

int main() {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (count < 3) {
        std::fprintf(stderr, "usage: winprobe EXE SHOW STEP...\n");
        return 2;
    }
    std::wstring exe = args[1];
    std::wstring commandLine = L"\"" + exe + L"\"";
    const wchar_t* folder = nullptr;
    Shortcut shortcut;
    if (exe.size() > 4 && _wcsicmp(exe.c_str() + exe.size() - 4, L".lnk") == 0) {
        CoInitialize(nullptr);
        if (!ReadShortcut(exe, shortcut)) {
            std::printf("FAIL shortcut %s\n", Utf8(exe).c_str());
            return 1;
        }
        std::printf("shortcut %s|%s|%s|%s,%d\n", Utf8(shortcut.target).c_str(),
                    Utf8(shortcut.arguments).c_str(), Utf8(shortcut.folder).c_str(),
                    Utf8(shortcut.icon).c_str(), shortcut.iconIndex);
        exe = shortcut.target;
        commandLine = L"\"" + exe + L"\" " + shortcut.arguments;
        if (!shortcut.folder.empty())
            folder = shortcut.folder.c_str();
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (std::wstring(args[2]) != L"-") {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = WORD(_wtoi(args[2]));
    }
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder, &startup, &program)) {
        std::printf("FAIL start %s (error %lu)\n", Utf8(exe).c_str(), GetLastError());
        return 1;
    }
    int failures = 0;
    for (int i = 3; i < count; ++i) {
        const bool ok = Step(args[i]);
        std::printf("%s %s\n", ok ? "ok" : "FAIL", Utf8(args[i]).c_str());
        if (!ok) {
            ++failures;
            for (HWND window : Windows(false))
                std::printf("  visible window: \"%s\"\n", Utf8(Title(window)).c_str());
        }
        std::fflush(stdout);
    }
    if (WaitForSingleObject(program.hProcess, 0) == WAIT_TIMEOUT)
        TerminateProcess(program.hProcess, 1);
    CloseHandle(program.hThread);
    CloseHandle(program.hProcess);
    LocalFree(args);
    return failures == 0 ? 0 : 1;
}
