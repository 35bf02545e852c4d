#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

namespace HVX::GraphApi {
class Space;
}

namespace HVX::SpaceList {

// "space:" and the Adler-32 of the id's UTF-8 bytes in lower-case hexadecimal.
QString shortSpaceId(const QString &spaceId);

// Prints the table of spaces on standard output.
void printSpaces(const QList<GraphApi::Space *> &spaces);

// The space that the command line names: by id when the argument holds exactly one "$", by short id when it
// starts with "space:", by display name otherwise. Null when none matches.
GraphApi::Space *findSpace(const QString &argument, const QList<GraphApi::Space *> &spaces, GraphApi::Space *byId);

}
