#pragma once

#include <QUrl>

// Where the "Learn more about your data" links of onboarding and the settings
// window lead: the terms of service.
class ConsentCopy
{
public:
    static const QUrl &learnMoreURL();
};
