// A plain description of an engine value ("Integer 5", "Text abc", "Bytes 00FF"), so that tests
// compare values of every family in one table.
#pragma once

#include <cstdio>
#include <string>

#include "SqlValue.h"

namespace ds::testing {

// Turns one engine value into a line of text that starts with the name of its type, so that values
// which print alike but differ in type, such as the integer 5 and the text 5, still compare as
// different. The type tag alone decides which member of the value is read. Text and decimals are
// copied as they are, the other families are formatted.
inline std::string Describe(const SqlValue& v) {
    char buffer[96];
    switch (v.type) {
        case ValueType::Null:
            return "Null";
        case ValueType::Integer:
            return "Integer " + std::to_string(v.integer);
        case ValueType::Decimal:
            return "Decimal " + v.text;
        case ValueType::Double:
            // Seventeen significant digits tell any two doubles apart, so 0.1 appears as
            // 0.10000000000000001.
            std::snprintf(buffer, sizeof buffer, "Double %.17g", v.real);
            return buffer;
        case ValueType::Single:
            // Nine digits do the same for a float; the 0.1 of a float gives 0.100000001.
            std::snprintf(buffer, sizeof buffer, "Single %.9g", static_cast<double>(v.single));
            return buffer;
        case ValueType::Text:
            return "Text " + v.text;
        case ValueType::Bytes: {
            std::string hex = "Bytes ";
            // Reading as unsigned char matters: a negative char would be sign-extended and print
            // FFFFFFFF where FF is expected.
            for (unsigned char c : v.text) {
                std::snprintf(buffer, sizeof buffer, "%02X", c);
                hex += buffer;
            }
            return hex;
        }
        case ValueType::Date:
            std::snprintf(buffer, sizeof buffer, "Date %04d-%02d-%02d", v.timestamp.date.year,
                          v.timestamp.date.month, v.timestamp.date.day);
            return buffer;
        case ValueType::Time:
            // Nanoseconds are padded to nine digits, so 5 ms reads 005000000.
            std::snprintf(buffer, sizeof buffer, "Time %02d:%02d:%02d %09u", v.timestamp.time.hour,
                          v.timestamp.time.minute, v.timestamp.time.second,
                          v.timestamp.time.nanosecond);
            return buffer;
        case ValueType::Timestamp:
            std::snprintf(buffer, sizeof buffer, "Timestamp %04d-%02d-%02d %02d:%02d:%02d %09u",
                          v.timestamp.date.year, v.timestamp.date.month, v.timestamp.date.day,
                          v.timestamp.time.hour, v.timestamp.time.minute, v.timestamp.time.second,
                          v.timestamp.time.nanosecond);
            return buffer;
        case ValueType::Guid:
            std::snprintf(buffer, sizeof buffer, "Guid %08X-%04X-%04X", v.guid.data1, v.guid.data2,
                          v.guid.data3);
            return buffer;
    }
    return "?";
}

}  // namespace ds::testing
