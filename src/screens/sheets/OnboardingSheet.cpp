/*
 * Builds a new user's welcome sheet by handing a block of labels and one button to a
 * PromotionalSheetCard, which supplies the optional banner video and the close button. The shorter
 * constructor only fills in the shared video player pool. The card's close calls close_ alone,
 * while the block's button calls onButtonClick_ and then close_. The sheet's size hint is the
 * card's.
 */
#include "screens/sheets/OnboardingSheet.h"

#include "screens/sheets/OnboardingPrimaryButton.h"
#include "screens/sheets/PromotionalSheetCard.h"
#include "ui/Theme.h"
#include "ui/VideoPlayerPool.h"
#include "ui/TextLabel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 440;
constexpr int kBannerPadding = 22;

// Builds a TextLabel; without wraps the text stays on one line, as the subtitle's does.
QLabel* label(const QString& text, const QFont& font, const QColor& color, bool wraps = false)
{
    auto* made = new TextLabel(text, font, color);
    made->setWordWrap(wraps);
    return made;
}
} // namespace

OnboardingSheet::OnboardingSheet(const Texts& texts, const std::optional<QUrl>& videoURL, std::function<void()> onButtonClick,
    std::function<void()> close, QWidget* parent)
    : OnboardingSheet(texts, videoURL, std::move(onButtonClick), std::move(close), VideoPlayerPool::shared(), parent)
{
}

OnboardingSheet::OnboardingSheet(const Texts& texts, const std::optional<QUrl>& videoURL, std::function<void()> onButtonClick,
    std::function<void()> close, VideoPlayerPool& players, QWidget* parent)
    : QWidget(parent), onButtonClick_(std::move(onButtonClick)), close_(std::move(close))
{
    PromotionalSheetCard::Options options;
    options.videoURL = videoURL;
    options.width = kWidth;
    options.cornerRadius = 0;
    options.welcomeBannerPadding = kBannerPadding;
    // The lambda reaches close_ through this; once the card is added to this sheet's layout it
    // becomes the sheet's child and goes with it.
    options.onClose = [this] { close_(); };
    // createWelcomeBlock runs as an argument, before the card is built, so button_ is already set
    // when card_ is.
    card_ = new PromotionalSheetCard(options, createWelcomeBlock(texts), nullptr, players);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(card_);
}

// card_ is set in both constructors, since the short one delegates, so it is never null here.
QSize OnboardingSheet::sizeHint() const { return card_->sizeHint(); }

QWidget* OnboardingSheet::createWelcomeBlock(const Texts& texts)
{
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(24, 0, 24, 32);
    column->setSpacing(40);

    auto* words = new QVBoxLayout;
    words->setSpacing(6);
    words->addWidget(label(texts.subtitle, Theme::systemFont(17), QColor(255, 214, 10)));
    // Wrapped and never cut, the title too in a window narrower than the sheet: the sheet grows
    // with the text.
    words->addWidget(label(texts.title, Theme::systemFont(28, QFont::Bold), Qt::white, true));
    words->addWidget(label(texts.description, Theme::systemFont(15), Theme::withOpacity(Qt::white, 0.9), true));
    column->addLayout(words);

    button_ = new OnboardingPrimaryButton(texts.buttonText);
    connect(button_, &OnboardingPrimaryButton::clicked, this, [this] {
        onButtonClick_();
        close_();
    });
    column->addWidget(button_, 0, Qt::AlignLeft);
    return block;
}
