#pragma once

#include <QString>

#include <cstdint>

namespace velmora {

// The one error that restoring a past result reports by itself; file-system errors come as they are.
class RestoreError
{
public:
    enum Value : std::uint8_t {
        originalMissing, // the original is no longer where the Trash put it
    };

    constexpr RestoreError(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // The text shown to the user.
    QString description() const;

private:
    Value m_value;
};

} // namespace velmora
