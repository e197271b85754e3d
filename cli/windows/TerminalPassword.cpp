// Asking for a password on the Windows console: the prompt goes to CONOUT$, the answer is read
// from CONIN$ key by key with echo and line editing off (SetConsoleMode), so that Ctrl-C (a
// console control event, see SignalSource.h) is noticed while it waits. The console's mode is
// restored whatever happens.
#include <windows.h>

#include <string>

#include "CliErrors.h"
#include "CliText.h"
#include "TerminalPassword.h"
#include "WideText.h"

namespace ds::cli {

namespace {

class Console {
public:
    Console()
        : in_(::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr)),
          out_(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                             nullptr)) {
        if (in_ == INVALID_HANDLE_VALUE || out_ == INVALID_HANDLE_VALUE ||
            !::GetConsoleMode(in_, &saved_)) {
            close();
            throw UsageFailure(
                Tr("no password: set DATASCRIPT_PASSWORD, or name a variable with "
                   "--password-env or a file with --password-file (there is no console to "
                   "ask on)"));
        }
    }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    ~Console() {
        if (quiet_) {
            ::SetConsoleMode(in_, saved_);
        }
        close();
    }

    void write(const std::string& text) {
        const std::wstring wide = Utf8ToWide(text);
        DWORD written = 0;
        ::WriteConsoleW(out_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    }

    void echoOff() {
        // Keys one by one, not echoed; Ctrl-C still a control event (processed input).
        const DWORD quiet =
            (saved_ | ENABLE_PROCESSED_INPUT) & ~(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT);
        if (::SetConsoleMode(in_, quiet)) {
            quiet_ = true;
        }
    }

    // One line without its break; Backspace takes back the last character typed.
    std::string readLine(const std::function<void()>& checkInterrupted) {
        std::wstring line;
        for (;;) {
            checkInterrupted();
            if (::WaitForSingleObject(in_, 100) != WAIT_OBJECT_0) {
                continue;
            }
            INPUT_RECORD record{};
            DWORD read = 0;
            if (!::ReadConsoleInputW(in_, &record, 1, &read) || read == 0) {
                break;
            }
            if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) {
                continue;
            }
            const wchar_t c = record.Event.KeyEvent.uChar.UnicodeChar;
            if (c == L'\r' || c == L'\n') {
                break;
            }
            if (c == L'\b') {
                if (!line.empty()) {
                    line.pop_back();
                }
            } else if (c != 0) {
                line.push_back(c);
            }
        }
        std::string text = WideToUtf8(line);
        ::SecureZeroMemory(line.data(), line.size() * sizeof(wchar_t));
        return text;
    }

private:
    void close() {
        if (in_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(in_);
        }
        if (out_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(out_);
        }
    }

    HANDLE in_;
    HANDLE out_;
    DWORD saved_ = 0;
    bool quiet_ = false;
};

}  // namespace

std::string AskPasswordOnTerminal(const std::string& user,
                                  const std::function<void()>& checkInterrupted) {
    Console console;
    console.write(Tr("Password for {0}: ", {user}));
    console.echoOff();
    try {
        std::string password = console.readLine(checkInterrupted);
        console.write("\r\n");
        return password;
    } catch (...) {
        console.write("\r\n");  // the line the answer would have ended
        throw;
    }
}

}  // namespace ds::cli
