// What a command found, independent of how it is printed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace otdrmeas {

// A value for people together with the record's integer it came from; both
// empty for a result the library could not give (MEAS_NO_VALUE) or a value
// the file does not hold, so that the field and its raw twin still appear.
struct Measured {
    std::optional<double> value;
    std::optional<std::int64_t> raw;
};

// An empty cell is a value that does not apply.
using Cell = std::variant<std::monostate, std::string, std::int64_t, double, Measured>;

// A column's stable key (the JSON and CSV field name; a Measured column
// adds key + "_raw"), its label and unit for the table, its decimals.
struct Column {
    std::string key;
    std::string label;
    std::string unit;
    int decimals = 3;
};

struct Table {
    std::string name;   // stable key of the table in JSON
    std::string title;  // heading for people
    std::vector<Column> columns;
    std::vector<std::vector<Cell>> rows;
    bool vertical = false;  // one row shown as field: value lines
};

struct Report {
    std::string command;
    std::string file;
    std::vector<Table> tables;
    std::vector<std::string> notes;  // lines for people after the tables (not in JSON/CSV)
};

// Cells from the record's integers, absent for std::nullopt.
Cell levelDb(std::optional<std::int32_t> levelUnits);         // 0.001 dB -> dB
Cell reflectanceDb(std::optional<std::int32_t> dB10Units);    // magnitude -> negative dB
Cell returnLossDb(std::optional<std::int32_t> dB10Units);     // magnitude -> positive dB
Cell perKmDb(std::optional<std::int32_t> perKmUnits);         // 0.001 dB/km -> dB/km
Cell metres(std::optional<std::int32_t> position);            // 0.01 m -> m
Cell number(std::optional<double> value);
Cell text(std::string value);

}  // namespace otdrmeas
