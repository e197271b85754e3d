// The messages of datascript-cli in the user's language. The program's texts are written in
// English; under a Chinese locale (a zh_* value of LC_ALL, LC_MESSAGES or LANG, and gettext's
// LANGUAGE list) they come from the catalogue datascript-cli.mo in the window's Chinese, made
// from cli/po/zh.po by Debian's gettext tools. The window's own fixed messages, which the shared
// commands report (数据库连接失败, ...), are the catalogue's translations of their English forms,
// so under Chinese they read exactly as in the window, and otherwise in English. Causes (the
// driver's and the system's texts) are shown as they are worded, in either language.
//
// On Linux glibc's gettext reads the catalogue; on Windows, where Debian's MinGW-w64 has no
// libintl, a reader of the same .mo file does, the language being the user's UI language
// (GetUserDefaultUILanguage). The catalogue lies in share/locale/zh/LC_MESSAGES beside an
// installed program's bin folder, else in locale/zh/LC_MESSAGES beside the program.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace ds::cli {

// Marks `english` for the catalogue where it is written (a constant); Tr gives it in the chosen
// language where it is used.
constexpr const char* Noop(const char* english) {
    return english;
}

// Chooses the language of the messages from the environment and finds the catalogue. Call once,
// before any message is made; without it every message is English.
void UseUserLanguage();

// `english` in the chosen language.
const char* Tr(const char* english);

// `english` in the chosen language with {0}, {1}, ... replaced by `values`.
std::string Tr(const char* english, std::initializer_list<std::string_view> values);

// A fixed message of the window (its Chinese text) in the chosen language; a text that is not
// one of them as it is.
std::string WindowMessage(std::string_view windowText);

}  // namespace ds::cli
