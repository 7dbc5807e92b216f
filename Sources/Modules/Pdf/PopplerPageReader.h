#pragma once

#include "PdfPageReader.h"

// PdfPageReader on poppler: the whole of the kelvrin-pdf module.
class PopplerPageReader : public PdfPageReader
{
public:
    PopplerPageReader();
    Document read(const QByteArray &pdf, const Limits &limits) const override;
};
