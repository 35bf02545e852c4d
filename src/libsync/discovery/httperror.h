#pragma once

#include "common/result/result.h"

#include <QtCore/QMetaType>
#include <QtCore/QString>

namespace HVX {

// Why a listing failed: the reply's HTTP status (0 when there is none) and a user text.
struct HttpError
{
    int code = 0;
    QString message;
};

template <typename T>
using HttpResult = Result<T, HttpError>;

}
