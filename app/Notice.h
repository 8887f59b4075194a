#pragma once

#include <QMetaType>
#include <QString>

namespace velmora {

// The one message the popover's banner shows: an info line (a Quick Drop summary, a hint) or a
// warning (something failed). A plain value; QML reads its fields as properties.
struct Notice
{
    Q_GADGET
    Q_PROPERTY(velmora::Notice::Kind kind MEMBER kind FINAL)
    Q_PROPERTY(QString text MEMBER text FINAL)
    Q_PROPERTY(bool isWarning READ isWarning FINAL)

public:
    enum class Kind { info, warning };
    Q_ENUM(Kind)

    Kind kind = Kind::info;
    // Shown to the user as it is.
    QString text {};

    static Notice info(QString text);
    static Notice warning(QString text);

    bool isWarning() const { return kind == Kind::warning; }

    friend bool operator==(const Notice &, const Notice &) = default;
};

} // namespace velmora
