// The count that the window's progress label adds to a long command's text: "（k/N）", the k-th
// of the N tables of the command's list. The commands set the text once for each line they
// handle, in list order (the order lists for each table name, the exports for every line,
// separator lines included), so the k-th text stands for the k-th such line.
#pragma once

#include <string>
#include <vector>

#include "ProgressSink.h"

namespace ds {

class ProgressCount {
public:
    enum class Texts {
        PerTable,  // one text for each table name (the order lists)
        PerLine,   // one text for each line, separators included (the exports)
    };

    ProgressCount(const std::vector<std::string>& lines, Texts texts);

    // `text` with the count of the line it stands for. A separator line carries the count of the
    // table before it; texts beyond the list keep the last count. An empty text (the label
    // emptied before the first line) stays empty and stands for no line.
    std::string counted(const std::string& text);

private:
    std::vector<bool> isTable_;  // per line that gets a text
    std::size_t tables_ = 0;
    std::size_t next_ = 0;
    std::size_t reached_ = 0;
};

// A progress sink that passes everything on to `inner`, each text with its count.
class CountingProgressSink final : public ProgressSink {
public:
    CountingProgressSink(ProgressSink& inner, ProgressCount count)
        : inner_(inner), count_(std::move(count)) {}

    void show() override { inner_.show(); }
    void hide() override { inner_.hide(); }
    void setText(const std::string& text) override { inner_.setText(count_.counted(text)); }
    void processPendingMessages() override { inner_.processPendingMessages(); }
    bool stopRequested() const override { return inner_.stopRequested(); }

private:
    ProgressSink& inner_;
    ProgressCount count_;
};

}  // namespace ds
