#pragma once

#include "resources/veltaroresourceslib.h"

#include <QtCore/QAnyStringView>
#include <QtCore/QMap>
#include <QtCore/QString>

namespace HVX::Resources::Template {

// Replaces every "@{KEY}" by the value of KEY (nothing when KEY has no value). Values are inserted unchanged;
// placeholders inside values are filled as well, except those that would refer back to a key being filled.
HVX_RESOURCES_EXPORT QString renderTemplate(QString templ, const QMap<QAnyStringView, QAnyStringView> &values);

// Renders the UTF-8 text of a file (for example a resource); a file that cannot be read renders as empty text.
HVX_RESOURCES_EXPORT QString renderTemplateFromFile(const QString &filePath, const QMap<QAnyStringView, QAnyStringView> &values);

// An outside text (server or identity-provider message) made safe to embed in an HTML template: HTML-escaped,
// with "@", "{" and "}" as character references so that it can never form a placeholder.
HVX_RESOURCES_EXPORT QString htmlEscaped(const QString &text);

}
