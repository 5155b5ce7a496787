// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>

// The colour roles of the window's scheme, for QML.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

#define BRINDLE_ROLE(name)                                                                                             \
    Q_PROPERTY(QColor name READ name CONSTANT)                                                                         \
public:                                                                                                                \
    QColor name() const { return role(QStringLiteral(#name)); }                                                        \
                                                                                                                       \
private:

    BRINDLE_ROLE(primary)
    BRINDLE_ROLE(onPrimary)
    BRINDLE_ROLE(primaryContainer)
    BRINDLE_ROLE(onPrimaryContainer)
    BRINDLE_ROLE(inversePrimary)
    BRINDLE_ROLE(secondary)
    BRINDLE_ROLE(onSecondary)
    BRINDLE_ROLE(secondaryContainer)
    BRINDLE_ROLE(onSecondaryContainer)
    BRINDLE_ROLE(tertiary)
    BRINDLE_ROLE(onTertiary)
    BRINDLE_ROLE(tertiaryContainer)
    BRINDLE_ROLE(onTertiaryContainer)
    BRINDLE_ROLE(error)
    BRINDLE_ROLE(onError)
    BRINDLE_ROLE(errorContainer)
    BRINDLE_ROLE(onErrorContainer)
    BRINDLE_ROLE(background)
    BRINDLE_ROLE(onBackground)
    BRINDLE_ROLE(surface)
    BRINDLE_ROLE(onSurface)
    BRINDLE_ROLE(surfaceVariant)
    BRINDLE_ROLE(onSurfaceVariant)
    BRINDLE_ROLE(surfaceDim)
    BRINDLE_ROLE(surfaceBright)
    BRINDLE_ROLE(surfaceContainerLowest)
    BRINDLE_ROLE(surfaceContainerLow)
    BRINDLE_ROLE(surfaceContainer)
    BRINDLE_ROLE(surfaceContainerHigh)
    BRINDLE_ROLE(surfaceContainerHighest)
    BRINDLE_ROLE(inverseSurface)
    BRINDLE_ROLE(inverseOnSurface)
    BRINDLE_ROLE(outline)
    BRINDLE_ROLE(outlineVariant)
    BRINDLE_ROLE(shadow)
    BRINDLE_ROLE(scrim)
#undef BRINDLE_ROLE

    // The system's fixed-pitch family: "monospace" is a fontconfig name
    // that Windows does not know.
    Q_PROPERTY(QString monospaceFamily READ monospaceFamily CONSTANT)
    // The bundled icon font's family.
    Q_PROPERTY(QString iconFamily READ iconFamily CONSTANT)

public:
    // The QML engine makes the singleton through this constructor, so it has to stay callable
    // without arguments. The public label above is needed because each BRINDLE_ROLE expansion ends
    // in a private section.
    explicit Theme(QObject *parent = nullptr);
    // Asks QFontDatabase at every call. The property is CONSTANT and has no notify signal, so a
    // binding keeps the family it read first.
    QString monospaceFamily() const;
    // Also read through a CONSTANT property: the family name has to be final before the first
    // binding asks for it, since nothing tells QML of a later one.
    QString iconFamily() const;
    // The seed of the program's scheme: Material grey 500.
    static constexpr quint32 seed = 0xFF9E9E9E;

private:
    // The lookup behind the BRINDLE_ROLE getters. The macro makes the key from the identifier, so
    // BRINDLE_ROLE(onPrimary) asks the scheme for "onPrimary"; renaming a property therefore
    // changes the key as well. It can stay private because the generated getters are members.
    QColor role(const QString &name) const;
};
