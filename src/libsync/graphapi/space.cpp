/*
 * Presents one server drive to the rest of the client. The manager creates it and replaces its
 * data through setDrive(), and the getters derive their answers from the stored drive at each
 * call. kind() is the one place that sorts drives; name, priority and glyph follow from it.
 */
#include "graphapi/space.h"

#include "graphapi/spaceimage.h"
#include "graphapi/spacesmanager.h"

namespace {

// A server name must stay one plain segment where it names a local folder.
QString asFolderSegment(QString name)
{
    // Replaced one for one, so "a/b" and "a:b" both become "a_b": the result is not unique among
    // spaces.
    for (const QChar separator : {QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char(':')}) {
        name.replace(separator, QLatin1Char('_'));
    }
    // Windows drops trailing dots and blanks, so "..", ". ." and the empty name all point elsewhere.
    const bool onlyDotsAndBlanks = std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c == QLatin1Char('.') || c.isSpace(); });
    // Also true for an empty name, which becomes "_"; ".." becomes "_..".
    if (onlyDotsAndBlanks) {
        name.prepend(QLatin1Char('_'));
    }
    return name;
}

}

namespace HVX::GraphApi {

const QString Space::SharesId = QStringLiteral("a0ca6a90-a365-4782-871e-d44447bbc668$a0ca6a90-a365-4782-871e-d44447bbc668");

Space::Space(SpacesManager *spacesManager, const OpenAPI::OAIDrive &drive)
    : QObject(spacesManager)
    , _spaceManager(spacesManager)
    , _image(new SpaceImage(this))
{
    setDrive(drive);
    // Connected after the first setDrive(), so a signal raised during it is not passed on.
    connect(_image, &SpaceImage::imageChanged, this, &Space::imageChanged);
}

void Space::setDrive(const OpenAPI::OAIDrive &drive)
{
    _drive = drive;
    _image->update();
}

Space::Kind Space::kind() const
{
    if (_drive.getDriveType() == QLatin1String("personal")) {
        return Kind::Personal;
    }
    // This is the id of the drive itself, not the root item's id that id() returns.
    if (_drive.getId() == SharesId) {
        return Kind::Shares;
    }
    return Kind::Other;
}

QString Space::id() const
{
    return _drive.getRoot().getId();
}

QString Space::displayName() const
{
    switch (kind()) {
    case Kind::Personal:
        return tr("Personal");
    case Kind::Shares:
        return tr("Shares");
    case Kind::Other:
        break;
    }
    return _drive.getName();
}

QString Space::localFolderName() const
{
    // The names of the two special kinds are translated, so their folder name depends on the
    // language in use.
    return asFolderSegment(displayName());
}

unsigned int Space::priority() const
{
    switch (kind()) {
    case Kind::Personal:
        return 100;
    case Kind::Shares:
        return 50;
    case Kind::Other:
        break;
    }
    return 0;
}

QChar Space::placeholderGlyph() const
{
    // These code points lie in Unicode's private use area and show a symbol only in a font that
    // defines them.
    switch (kind()) {
    case Kind::Personal:
        return QChar(0xED61);
    case Kind::Shares:
        return QChar(0xF0FC);
    case Kind::Other:
        break;
    }
    return QChar(0xEE8F);
}

bool Space::disabled() const
{
    return _drive.getRoot().getDeleted().getState() == QLatin1String("trashed");
}

QUrl Space::webdavUrl() const
{
    return QUrl(_drive.getRoot().getWebDavUrl());
}

}
