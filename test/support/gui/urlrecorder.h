#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QUrl>

namespace HVX::Test {

// Takes over the browser and mail links of QDesktopServices while it lives and keeps them for the test.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    explicit UrlRecorder(QObject *parent = nullptr);
    ~UrlRecorder() override;

    const QList<QUrl> &urls() const { return _urls; }
    void clear() { _urls.clear(); }

public Q_SLOTS:
    void openUrl(const QUrl &url);

private:
    QList<QUrl> _urls;
};

}
