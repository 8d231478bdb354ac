#pragma once

#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QtMath>

// The bill window's drawee box. Its width is fixed, so its size hints need no item measured: by
// default QComboBox lays out every one of thousands of names each time the layout asks. The height
// is the one QComboBox gives a box whose items have no icon.
class DraweeComboBox : public QComboBox
{
public:
    using QComboBox::QComboBox;

    QSize sizeHint() const override { return fixedWidth() ? textLineHint() : QComboBox::sizeHint(); }
    QSize minimumSizeHint() const override
    {
        return fixedWidth() ? textLineHint() : QComboBox::minimumSizeHint();
    }

private:
    bool fixedWidth() const { return minimumWidth() == maximumWidth(); }
    QSize textLineHint() const
    {
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        const QSize text(minimumWidth(), qMax(qCeil(QFontMetricsF(fontMetrics()).height()), 14) + 2);
        return style()->sizeFromContents(QStyle::CT_ComboBox, &opt, text, this);
    }
};
