// A text drawn straight onto its parent, or, with a colour of its own, a coloured area.
#pragma once

#include "Fonts.h"

#include <QWidget>
#include <optional>

namespace kalvero {

enum class TAlignment { Left, Right, Center };
enum class TTextLayout { Top, Center, Bottom };

class TLabel : public QWidget {
  public:
    explicit TLabel(QWidget* parent);

    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    void SetCaptionFont(const TFont& font);
    const TFont& CaptionFont() const { return font_; }
    // Without a colour the label is transparent and only its text is drawn.
    void SetColor(std::optional<QColor> color);
    std::optional<QColor> Color() const { return color_; }
    void SetAlignment(TAlignment alignment);
    void SetLayout(TTextLayout layout);
    void SetWordWrap(bool wrap);
    bool WordWrap() const { return wordWrap_; }
    // A label that sizes itself keeps its width when it wraps and follows the text's height;
    // otherwise it takes the size of its one line.
    void SetAutoSize(bool autoSize);

    // The size the caption needs in this label's font; a wrapped caption at the current width.
    QSize TextExtent() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int TextFlags() const;
    void Fit();

    QString caption_;
    TFont font_;
    std::optional<QColor> color_;
    TAlignment alignment_ = TAlignment::Left;
    TTextLayout layout_ = TTextLayout::Top;
    bool wordWrap_ = false;
    bool autoSize_ = false;
};

} // namespace kalvero
