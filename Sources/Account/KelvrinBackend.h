#pragma once

#include <QUrl>

// Where the maker's backend lives: KELVRIN_BACKEND_URL when set (https, or
// http on a loopback host), else the production address.
class KelvrinBackend
{
public:
    KelvrinBackend() = delete;

    static QUrl baseUrl();
    static QUrl productionUrl();
};
