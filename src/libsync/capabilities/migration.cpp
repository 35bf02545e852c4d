/*
 * Fills the migration settings from the nested "space_migration" map; a missing map or key leaves
 * the flag false and the endpoint empty.
 */
#include "capabilities/migration.h"

namespace HVX {

Migration::Migration(const QVariantMap &map)
{
    const auto spaceMigration = map.value(QStringLiteral("space_migration")).toMap();
    spaceMigrationEnabled = spaceMigration.value(QStringLiteral("enabled")).toBool();
    spaceMigrationEndpoint = spaceMigration.value(QStringLiteral("endpoint")).toString();
}

}
