#pragma once

#include <QStringView>

// Every sentence and label that a user can see, in one table. Code refers to these names and never
// spells user-visible text itself. Sentences with placeholders use %1, %2 for QString::arg.
namespace trelbo::texts {

// ---- Store and order model ---------------------------------------------------------------------

inline constexpr QStringView orderReceived = u"Order received";
inline constexpr QStringView sampleOrder = u"Sample order";
inline constexpr QStringView productName = u"Trelbo";
inline constexpr QStringView stagingDisplayName = u"Trelbo Staging";

// The store's live figures and its test and sample orders.
inline constexpr QStringView countUnknown = u"\u2026";
inline constexpr QStringView orderUnit = u"order";
inline constexpr QStringView ordersUnit = u"orders";
inline constexpr QStringView testOrderName = u"#TEST";
inline constexpr QStringView sampleStore = u"Sample store";
inline constexpr QStringView trafficNotLoaded = u"Traffic stats not loaded yet";

// Order styles: titles that are not the capitalised identifier, and every style's detail.
inline constexpr QStringView styleFloodOriginal = u"Flood (original)";
inline constexpr QStringView styleGlowOriginal = u"Glow (original)";
inline constexpr QStringView styleTickerOriginal = u"Ticker (original)";
inline constexpr QStringView styleFloodWeb = u"Flood (web)";
inline constexpr QStringView styleTickerWeb = u"Ticker (web)";
inline constexpr QStringView styleGlowWeb = u"Glow (web)";
inline constexpr QStringView styleFlood = u"Flood";
inline constexpr QStringView styleTicker = u"Ticker";
inline constexpr QStringView styleGlow = u"Glow";
inline constexpr QStringView styleFloodDetail = u"A short green flood clears to reveal the order.";
inline constexpr QStringView styleGlowDetail = u"A soft green light blooms behind the order card.";
inline constexpr QStringView styleRippleDetail = u"Three rings and one continuous breath into the card.";
inline constexpr QStringView styleTickerDetail = u"The new order and amount appear in the wings. No card.";
inline constexpr QStringView styleCoinDetail = u"The card opens, then a coin hops into the order count.";
inline constexpr QStringView styleStackDetail = u"The new order drops onto a deck of recent orders.";
inline constexpr QStringView styleSplitDetail = u"Amount and product spring out as two pills, then merge.";
inline constexpr QStringView styleSpotlightDetail = u"A soft green sheen sweeps across the order card.";
inline constexpr QStringView styleReceiptDetail = u"A paper slip prints out of the notch, then feeds back in.";
inline constexpr QStringView styleTallyDetail = u"A +amount chip drops in and the total rolls up like a till.";
inline constexpr QStringView styleSwipeDetail = u"A green band swipes through the notch like a card.";
inline constexpr QStringView styleFloodWebDetail = u"The island opens solid green with the amount on it.";
inline constexpr QStringView styleTickerWebDetail = u"A slim bar; the amount slides in under the notch.";
inline constexpr QStringView styleGlowWebDetail = u"The island's edge lights up in green. No card.";
inline constexpr QStringView styleFloodRichDetail = u"Solid green, with the full order card on it.";
inline constexpr QStringView styleTickerRichDetail = u"A slim bar; the order slides in under the notch.";
inline constexpr QStringView styleGlowRichDetail = u"The order card, with the island's edge lit in green.";

// Order icons: the mark's title (the others are their capitalised identifiers).
inline constexpr QStringView orderIconMark = u"Trelbo \u00EB";

// ---- Preferences and order sounds ----------------------------------------------------------------

// Order sounds: titles.
inline constexpr QStringView soundAutomatic = u"Automatic";
inline constexpr QStringView soundRegister = u"Till-bop";
inline constexpr QStringView soundChime = u"Chime";
inline constexpr QStringView soundPop = u"Pop";
inline constexpr QStringView soundCustom = u"Custom file";

// Sound files that cannot be used.
inline constexpr QStringView soundInvalid = u"Choose a playable WAV, AIFF, MP3, M4A or CAF audio file.";
inline constexpr QStringView soundTooLarge = u"Choose an audio file smaller than 20 MB.";
inline constexpr QStringView soundTooLong = u"Choose a sound up to 30 seconds long.";
inline constexpr QStringView soundUnavailable = u"The selected sound is unavailable. Using Till-bop.";
inline constexpr QStringView soundStorage = u"The sound could not be saved on this computer. Your previous sound is unchanged.";

// Playing, importing and removing order sounds.
inline constexpr QStringView soundNoneAvailable = u"No sound is available. Choose another sound or import a file.";
inline constexpr QStringView soundCouldNotPlay = u"Sound could not play. Check this computer's audio output.";
inline constexpr QStringView soundPreviousNotRemoved = u"New sound saved. The previous local copy could not be removed.";
inline constexpr QStringView soundRemoveFailed = u"The imported sound could not be removed. Try again.";

// ---- Service protocol, delivery and cache -------------------------------------------------------

// The sentence of each service failure, shown as the account's status message.
inline constexpr QStringView failureKeychain =
    u"Unlock your computer to access the session in the keyring, then retry.";
inline constexpr QStringView failureConfiguration = u"Sign-in is unavailable in this build.";
inline constexpr QStringView failureUnauthorized = u"Your session ended. Sign in again.";
inline constexpr QStringView failureDenied =
    u"Store access needs approval again. Open Trelbo in your store admin, then pair this computer again.";
inline constexpr QStringView failureInvalidGrant =
    u"Approval isn’t ready or has expired. Approve in your browser, then retry, or start a new request.";
inline constexpr QStringView failureInvalidResponse =
    u"The service returned an unexpected response. Please retry.";
inline constexpr QStringView failureRateLimited = u"Please wait a minute before trying again.";
inline constexpr QStringView failureStorage =
    u"The local alert cache couldn’t be saved. Please retry.";
inline constexpr QStringView failureSuperseded = u"This connection was replaced.";
inline constexpr QStringView failureUpdateRequired =
    u"This version of Trelbo is too old to connect. Update to keep getting alerts.";

// The status line while connected, from the day's sales counters.
inline constexpr QStringView connectedChecking = u"Connected · sales are being checked";
inline constexpr QStringView connectedLive = u"Connected · live order alerts";
inline constexpr QStringView connectedPartial = u"Connected · counts reflect available history";

// The shop name of a day built from the service's counters, which carry no name.
inline constexpr QStringView yourStore = u"your store";

// The session's item in the desktop keyring (%1: the edition's display name), and the name of a
// default keyring created to hold it.
inline constexpr QStringView keyringItemLabel = u"%1 session";
inline constexpr QStringView keyringCollectionLabel = u"Default keyring";


// ---- Account and connection ---------------------------------------------------------------------

// The account's status line.
inline constexpr QStringView accountSignedOut = u"Sign in to connect your store.";
inline constexpr QStringView accountSignedIn = u"Signed in. Connect your store to receive alerts.";
inline constexpr QStringView accountKeyringRemoval =
    u"Unlock the keyring and retry Sign out to remove the saved session.";
inline constexpr QStringView accountPaused = u"Connection paused · saved alerts";
inline constexpr QStringView accountConnecting = u"Connecting to your store…";
inline constexpr QStringView accountReconnecting = u"Saved alerts · reconnecting…";
inline constexpr QStringView accountRetrying = u"Offline · saved alerts · retrying";
inline constexpr QStringView accountCouldNotConnect =
    u"Couldn’t connect. Your saved alerts are available while you retry.";

// Browser sign-in, approval and store pairing.
inline constexpr QStringView accountWaitingForBrowser =
    u"Waiting for browser approval. Trelbo will finish automatically.";
inline constexpr QStringView accountPairAStore = u"Signed in. Pair a store to receive alerts.";
inline constexpr QStringView accountApproveInStoreAdmin =
    u"Approve this computer in your store admin. Trelbo will finish automatically.";
inline constexpr QStringView accountStoreConnected = u"Store connected. Starting delivery…";
inline constexpr QStringView accountSignInExpired = u"This sign-in request expired. Start a new one.";
inline constexpr QStringView accountPairingExpired = u"This pairing request expired. Start a new one.";
inline constexpr QStringView accountApprovalExpired = u"Approval expired. Start a new request.";
inline constexpr QStringView accountWaitingForApproval =
    u"Waiting for approval. Check your connection or open the browser again.";
inline constexpr QStringView accountBrowserRefused =
    u"Couldn’t open your browser. Copy the link into a browser, or try again.";

// Account deletion.
inline constexpr QStringView accountDeletionFailed =
    u"Account deletion could not finish. Sign in again for a fresh session, then retry. Your account has not been confirmed deleted.";
inline constexpr QStringView accountDeletedAppleRevocation =
    u"Account deleted. Also remove Trelbo from Sign in with Apple in your Apple account settings.";
inline constexpr QStringView accountDeleted = u"Your Trelbo account was deleted.";

// The store's name while neither the session nor a setup link named it.
inline constexpr QStringView accountYourStore = u"Your store";

// ---- Island and dashboard -----------------------------------------------------------------------

// A display's name when another display has the same one (%1: the name, %2: its connector).
inline constexpr QStringView displayNameWithConnector = u"%1 (%2)";

// How long ago an order came in (%1: whole minutes); older orders show their time of day.
inline constexpr QStringView justNow = u"just now";
inline constexpr QStringView minutesAgo = u"%1 min ago";

// The island's wings: the unit beside the count with the expanded dashboard (%1: "order" or
// "orders"), the island as assistive technologies read it (%1 count, %2 unit, %3 total), and what
// pressing an alert does.
inline constexpr QStringView unitToday = u"%1 today";
inline constexpr QStringView islandSummary = u"%1 %2, %3";
inline constexpr QStringView dismissAlert = u"Dismiss alert";

// The dashboard's header (%1: the shop's name, or the time of the last update).
inline constexpr QStringView todayAt = u"Today at %1";
inline constexpr QStringView notConnected = u"Not connected";
inline constexpr QStringView updatedAt = u"Updated %1";
inline constexpr QStringView openOrders = u"Open orders";
inline constexpr QStringView settings = u"Settings";
// Its one-line finding: the day against yesterday (the highlighted part between the two pieces,
// %1 a whole percentage), or where the store stands (%1: the store's time zone).
inline constexpr QStringView findingGlance = u"Your day’s sales at a glance.";
inline constexpr QStringView findingSalesBefore = u"Sales are ";
inline constexpr QStringView findingAhead = u"%1% ahead";
inline constexpr QStringView findingBehind = u"%1% behind";
inline constexpr QStringView findingSalesAfter = u" of yesterday at this time.";
inline constexpr QStringView findingNotConnected = u"Your store isn’t connected.";
inline constexpr QStringView findingStoreTime = u"Store time · %1";

// Today's sales card (%1: the cached day, as the service names it, or nothing) and the order list.
inline constexpr QStringView todaysSales = u"Today’s sales";
inline constexpr QStringView savedSales = u"Saved sales · %1";
inline constexpr QStringView noFigure = u"—";
inline constexpr QStringView latestOrders = u"Latest orders";
inline constexpr QStringView columnTotal = u"Total";
inline constexpr QStringView columnWhen = u"When";
inline constexpr QStringView connectToSeeAlerts = u"Connect your store to see order alerts";
inline constexpr QStringView noRecentAlerts = u"No recent order alerts";
inline constexpr QStringView recentAlertsKept = u"Recent alerts · kept for seven days";
inline constexpr QStringView viewAllToday = u"View all %1 orders today";
inline constexpr QStringView cityHiddenNote = u"City hidden: no access to shipping addresses";
// The place and the name under an order's title are joined by this.
inline constexpr QStringView subtitleSeparator = u" · ";
inline constexpr QStringView badgeCancelled = u"Cancelled";
inline constexpr QStringView badgeTest = u"Test";

// The statistics grid (a figure without a day: the en dash; a change that cannot be told: the
// em dash above), its help tags and its hour axis.
inline constexpr QStringView statTotalSales = u"Total sales";
inline constexpr QStringView statOrders = u"Orders";
inline constexpr QStringView statAverageOrder = u"Average order value";
inline constexpr QStringView statItemsSold = u"Items sold";
inline constexpr QStringView statVisitors = u"Visitors today";
inline constexpr QStringView statSessions = u"Sessions";
inline constexpr QStringView statPlaceholder = u"–";
inline constexpr QStringView statPercent = u"%1%";
inline constexpr QStringView versusYesterday = u"vs yesterday";
inline constexpr QStringView comparedWithYesterday = u"Compared with yesterday at the same time";
inline constexpr QStringView statsFromOrders = u"Showing statistics calculated from orders.";
inline constexpr QStringView axisMidnight = u"00";
inline constexpr QStringView axisNoon = u"12";
inline constexpr QStringView axisNow = u"now";
inline constexpr QStringView axisEnd = u"24";


// ---- Order arrival ------------------------------------------------------------------------------

// What pressing the alert does, first in its accessibility label.
inline constexpr QStringView openOrder = u"Open order";
// The tag on the order card.
inline constexpr QStringView tagBigOrder = u"Big order";
inline constexpr QStringView tagTest = u"Test";
inline constexpr QStringView tagNew = u"New";
// The swipe band's word, and the line under the solid style's amount (followed by the time).
inline constexpr QStringView paid = u"Paid";
inline constexpr QStringView orderReceivedLine = u"Order received · ";
// The receipt slip.
inline constexpr QStringView receiptHeader = u"TRELBO · SALE";
inline constexpr QStringView receiptToday = u"TODAY";
inline constexpr QStringView receiptTotal = u"TOTAL";
inline constexpr QStringView receiptPaid = u"*** PAID ***";


// ---- Window controls, launch at login and updates ----------------------------------------------

// The setup progress capsule: the steps' names and its spoken label (%1, %2: plain whole numbers).
inline constexpr QStringView stepSignIn = u"Sign in";
inline constexpr QStringView stepConnect = u"Connect";
inline constexpr QStringView stepLive = u"Live";
inline constexpr QStringView stepsNotStarted = u"Setup has %1 steps";
inline constexpr QStringView stepsCurrent = u"Setup step %1 of %2, %3";
inline constexpr QStringView stepsDone = u"All setup steps done";

// Launch at login.
inline constexpr QStringView loginTitle = u"Launch at login";
inline constexpr QStringView loginCompactTitle = u"Open Trelbo when I log in";
inline constexpr QStringView loginDescription = u"Start Trelbo when you sign in to this computer. You can change this later.";
inline constexpr QStringView loginUnavailable = u"Login access is unavailable in this build.";
inline constexpr QStringView loginApproveTitle = u"Approve Trelbo in your desktop’s startup applications";
inline constexpr QStringView loginApproveDetail =
    u"Your desktop asks you to allow Trelbo in its startup applications before it can start at login.";
inline constexpr QStringView loginChangeFailed =
    u"Login access could not change. Review Trelbo in your desktop’s startup applications.";
inline constexpr QStringView loginOpenSettings = u"Open startup applications";
inline constexpr QStringView loginCancelRequest = u"Cancel login request";

// Software updates (%1: the edition's display name, %2: a version).
inline constexpr QStringView checkForUpdates = u"Check for Updates…";
inline constexpr QStringView updatesUnavailable = u"Updates are unavailable in this local build.";
inline constexpr QStringView updateChecking = u"Checking for updates…";
inline constexpr QStringView updateUpToDate = u"You’re up to date.";
inline constexpr QStringView updateNewest = u"%1 %2 is the newest version.";
inline constexpr QStringView updateAvailable = u"%1 %2 is available.";
inline constexpr QStringView updateSaved = u"The verified download is in the Updates folder.";
inline constexpr QStringView updateShowInFolder = u"Show in folder";
inline constexpr QStringView updateLater = u"Later";
inline constexpr QStringView updateFailed = u"Updates could not be checked. Try again later.";
inline constexpr QStringView updateUnverified = u"The update could not be verified and was not saved.";
inline constexpr QStringView updateFoundUnverified = u"%1 %2 was found but could not be verified, so it was not downloaded.";
inline constexpr QStringView updateTooLarge = u"%1 %2 was found but is too large to download.";

// Buttons shared by the small dialogs.
inline constexpr QStringView cancel = u"Cancel";
inline constexpr QStringView ok = u"OK";

// ---- Application shell, settings and setup ------------------------------------------------------

// The product's name as the wordmark writes it, when its image is missing.
inline constexpr QStringView productWordmark = u"trelbo";

// The application menu (tray icon and the island's right click; %1: the edition's display name or
// the error). It shares the settings' words for the test order, the style and display pickers and
// set-up.
inline constexpr QStringView menuOpen = u"Open %1";
inline constexpr QStringView menuPauseAlerts = u"Pause alerts";
inline constexpr QStringView menuResumeAlerts = u"Resume alerts";
inline constexpr QStringView menuIslandPreview = u"Island preview…";
inline constexpr QStringView menuError = u"⚠️ %1";
inline constexpr QStringView menuRefresh = u"Refresh";
inline constexpr QStringView menuOpenOrders = u"Open orders";
inline constexpr QStringView menuDisplayDisconnected = u"Selected display disconnected · using Automatic";
inline constexpr QStringView menuSettings = u"Settings…";
inline constexpr QStringView menuHelp = u"Help…";
inline constexpr QStringView menuTrafficUnavailable = u"Traffic unavailable. Showing order statistics.";
inline constexpr QStringView menuTrafficTooltip = u"Visitors and sessions need additional store access.";
inline constexpr QStringView menuQuit = u"Quit Trelbo";

// The island preview window, used while another edition holds the notch (%1: the edition's
// display name). Its button shares the settings' words for the test order.
inline constexpr QStringView previewWindowTitle = u"%1 · Island preview";
inline constexpr QStringView previewWindowHeading = u"Island preview";
inline constexpr QStringView previewWindowDetail =
    u"%1 is not drawing over another app at the notch. Test alerts use this window and this computer’s sound settings.";

// The help window (%1: the edition's display name).
inline constexpr QStringView helpWindowTitle = u"%1 Help";
inline constexpr QStringView helpHeadline = u"Your orders, at your notch";
inline constexpr QStringView helpConnect =
    u"Connect this computer from Welcome. Approve it in your store admin, then try one sample alert.";
inline constexpr QStringView helpSettings =
    u"Use Settings for sound, display and launch at login. Sound on this computer and browser sound are separate.";
inline constexpr QStringView helpReconnect =
    u"If store access needs attention, open Account & store and reconnect. Reopening the app resumes your saved connection.";

// A second copy that could not reach the running one (%1: the edition's display name, %2: the
// bus's reason).
inline constexpr QStringView instanceNoAnswer = u"%1 is already running but did not answer: %2";
// A second copy whose hand-over the running one refused (%1: the edition's display name, %2: one
// of the refusals below).
inline constexpr QStringView instanceRefused = u"%1 is already running and refused this launch: %2";
inline constexpr QStringView instanceOtherUser = u"Hand-overs are taken from this user only.";
inline constexpr QStringView instanceTooMuch = u"Too many or too long arguments.";
// An argument left out of a launch, whether the program runs or not (%1: the edition's display
// name, %2: the limit in bytes, grouped, %3: the argument's start).
inline constexpr QStringView launchArgumentIgnored = u"%1 ignored an argument longer than %2 bytes: %3…";

// The setup guide: its window, connection pill and footer.
inline constexpr QStringView setupWindowTitle = u"Set up Trelbo";
inline constexpr QStringView setupPillLive = u"Live";
inline constexpr QStringView setupPillOffline = u"Offline";
inline constexpr QStringView setupPillNeedsApproval = u"Needs approval";
inline constexpr QStringView setupPillUpdateNeeded = u"Update needed";
inline constexpr QStringView setupPillSignedIn = u"Signed in";
inline constexpr QStringView setupFooter =
    u"Your progress stays on this computer. Continue from the tray menu whenever you’re ready.";
inline constexpr QStringView setupFooterStaging =
    u"Staging · preview mode is available from the tray menu. Your progress stays on this computer.";

// The setup guide's pages (%1 of the tested detail: setupLiveFromStore with the store's name, or
// nothing).
inline constexpr QStringView setupWelcomeTitle = u"↑ Your sales live up here now.";
inline constexpr QStringView setupWelcomeDetail = u"Every new order shows up at your notch, with a Till-bop.";
inline constexpr QStringView setupGetStarted = u"Get started";
inline constexpr QStringView setupWelcomeNote =
    u"A guided connection, then your first sample alert. You can close this window and continue later.";
inline constexpr QStringView setupSignInTitle = u"Sign in to Trelbo";
inline constexpr QStringView setupSignInDetail =
    u"Use an email link or Apple in your browser. Trelbo returns here automatically and saves your session in your keyring.";
inline constexpr QStringView setupConnectTitle = u"Connect your store";
inline constexpr QStringView setupConnectDetail =
    u"Approve this computer from Trelbo in your store admin. Your store can keep using the web app independently.";
inline constexpr QStringView setupLiveTitle = u"You’re live. ↑";
inline constexpr QStringView setupLiveDetail =
    u"Connected. Trelbo plays one test Till-bop at your notch, using your sound and volume.";
inline constexpr QStringView setupLiveTestedDetail =
    u"That was a test Till-bop at your notch. Your next real order%1 will sound the same.";
inline constexpr QStringView setupLiveFromStore = u" from %1";
inline constexpr QStringView setupReconnecting = u"Reconnecting to your store…";
inline constexpr QStringView setupStartListening = u"Start listening";
inline constexpr QStringView setupCompleteTitle = u"You’re all set";
inline constexpr QStringView setupCompleteDetail =
    u"Trelbo is ready. Open Settings from the island’s gear or the tray menu.";
inline constexpr QStringView setupReadyTitle = u"Ready for new orders";
inline constexpr QStringView setupReadyDetail = u"Your next order plays a Till-bop at the notch.";
inline constexpr QStringView setupDone = u"Done";

// The setup guide's live check.
inline constexpr QStringView setupTestPlaying = u"Playing a test Till-bop…";
inline constexpr QStringView setupTestPlayed = u"Test alert played";
inline constexpr QStringView setupTestPending = u"Test alert";
inline constexpr QStringView setupPlayTest = u"Play test";
inline constexpr QStringView setupPlayAgain = u"Play again";

// The sign-in and pairing group of the setup guide.
inline constexpr QStringView accountWaitingNotice = u"Waiting for approval…";
inline constexpr QStringView accountOpenBrowserAgain = u"Open browser again";
inline constexpr QStringView accountUsePairingCode = u"Use a pairing code";
inline constexpr QStringView accountHidePairingCode = u"Hide pairing code";
inline constexpr QStringView accountPairingCodeHint =
    u"In your store admin, open Trelbo → Mac app and paste this request code.";
inline constexpr QStringView accountCopyPairingCode = u"Copy pairing code";
inline constexpr QStringView accountCopyLink = u"Copy link";
inline constexpr QStringView accountTryAgain = u"Try again";
inline constexpr QStringView accountContinueInBrowser = u"Continue in browser";
inline constexpr QStringView accountOpenStoreAdmin = u"Open store admin";
inline constexpr QStringView accountRetrySignOut = u"Retry sign out";


// The settings window: its title (%1: the edition's display name), sidebar and panes.
inline constexpr QStringView settingsWindowTitle = u"%1 Settings";
inline constexpr QStringView settingsAlerts = u"Alerts";
inline constexpr QStringView settingsDisplay = u"Display";
inline constexpr QStringView settingsGeneral = u"General";
inline constexpr QStringView settingsAccount = u"Account & store";
inline constexpr QStringView settingsSelected = u"Selected";

// The Alerts pane: its island preview, style and icon pickers, and the test order.
inline constexpr QStringView alertsDetail = u"How new orders look and sound on this computer.";
inline constexpr QStringView previewEyebrow = u"Preview";
inline constexpr QStringView previewCaption = u"Sample order · silent";
inline constexpr QStringView previewSmallAmount = u"€129";
inline constexpr QStringView previewBigAmount = u"€389";
inline constexpr QStringView previewAmountGroup = u"Preview order amount";
inline constexpr QStringView previewReplay = u"Replay preview";
inline constexpr QStringView alertsStyleTitle = u"New order style";
inline constexpr QStringView alertsIconTitle = u"Order icon";
inline constexpr QStringView alertsTryTitle = u"Try an alert";
inline constexpr QStringView alertsTryDetail = u"Sample data, using this computer’s sound. Real sales stay unchanged.";
inline constexpr QStringView alertsTestOrder = u"Test order";
inline constexpr QStringView alertsPlayingTest = u"Playing test…";

// The order sound block and its file dialog (%1: a whole number, or the sound's title).
inline constexpr QStringView soundSectionTitle = u"Sound on this computer";
inline constexpr QStringView soundPlayOrderSound = u"Play order sound";
inline constexpr QStringView soundRowLabel = u"Sound";
inline constexpr QStringView soundPickerName = u"Order sound";
inline constexpr QStringView soundAutomaticDetail = u"Uses an existing local sound when available, otherwise Till-bop.";
inline constexpr QStringView soundCustomDetail = u"Custom sound · saved locally";
inline constexpr QStringView soundBuiltInDetail = u"Built-in · %1";
inline constexpr QStringView soundVolumeName = u"Order sound volume";
inline constexpr QStringView soundVolumeValue = u"%1 percent";
inline constexpr QStringView soundVolumePercent = u"%1%";
inline constexpr QStringView soundPreview = u"Preview sound";
inline constexpr QStringView soundStopPreview = u"Stop preview";
inline constexpr QStringView soundChooseFile = u"Choose file…";
inline constexpr QStringView soundRemoveFile = u"Remove file";
inline constexpr QStringView soundSaving = u"Saving on this computer…";
inline constexpr QStringView soundFilesStay = u"Files stay on this computer.";
inline constexpr QStringView soundDialogTitle = u"Choose an order sound";
inline constexpr QStringView soundDialogAccept = u"Use sound";
inline constexpr QStringView soundDialogMessage =
    u"WAV, AIFF, MP3, M4A or CAF · up to 30 seconds and 20 MB. Saved only on this computer.";

// The Display pane: the island's display and the notch (%1: a display's or an edition's name).
inline constexpr QStringView displayDetail = u"Where the island appears on this computer.";
inline constexpr QStringView displayPickerTitle = u"Island display";
inline constexpr QStringView displayAutomatic = u"Automatic";
inline constexpr QStringView displayBuiltIn = u"%1 · Built-in";
inline constexpr QStringView displayDisconnected = u"Disconnected display";
inline constexpr QStringView displayFallbackNote = u"Using the automatic display until your selected display reconnects.";
inline constexpr QStringView displayAutomaticNote =
    u"Automatic prefers the built-in notch, then the primary display. Other screens use a floating pill below the top bar or panel.";
inline constexpr QStringView notchTitle = u"Notch presentation";
inline constexpr QStringView notchConflict = u"%1 is using the notch";
inline constexpr QStringView notchConflictDetail =
    u"This app stays in a preview window. Quit the other app yourself before switching.";
inline constexpr QStringView notchEnabled = u"Order alerts appear at your selected display.";
inline constexpr QStringView notchStagingOff = u"Staging uses a preview window until you enable the notch.";
inline constexpr QStringView notchStagingSwitch = u"Show staging at the notch";
inline constexpr QStringView notchOpenPreview = u"Open preview window";

// The General pane.
inline constexpr QStringView generalDetail = u"Startup and updates. Closing this window keeps Trelbo listening.";
inline constexpr QStringView generalUpdatesTitle = u"Updates";
inline constexpr QStringView generalUpdatesNote = u"Check for Updates is in the tray menu.";

// The Account & store pane and its deletion dialog.
inline constexpr QStringView accountPaneSignedIn = u"Signed in on this computer. Your session is saved in your keyring.";
inline constexpr QStringView accountPaneSignedOut = u"Sign in to connect this computer to your store.";
inline constexpr QStringView accountPillOffline = u"Offline · retrying";
inline constexpr QStringView accountStoreTitle = u"Your store";
inline constexpr QStringView accountUpdateTitle = u"Update Trelbo to continue";
inline constexpr QStringView accountUpdateDetail =
    u"This version is too old to receive alerts. Your sign-in and store stay as they are.";
inline constexpr QStringView accountUpdate = u"Update Trelbo…";
inline constexpr QStringView accountApprovalTitle = u"Store access needs approval again";
inline constexpr QStringView accountApprovalDetail = u"Open Trelbo in your store admin, then connect this computer again.";
inline constexpr QStringView accountOfflineTitle = u"Offline · saved alerts";
inline constexpr QStringView accountNoStore = u"No store connected yet.";
inline constexpr QStringView accountNotSignedIn = u"Not signed in.";
inline constexpr QStringView accountStoreSeparator = u" · ";
inline constexpr QStringView accountSetUp = u"Set up Trelbo…";
inline constexpr QStringView accountConnectStore = u"Connect a store…";
inline constexpr QStringView accountSwitchStore = u"Switch store…";
inline constexpr QStringView accountSectionTitle = u"Account";
inline constexpr QStringView accountSignInAgain = u"Sign in again…";
inline constexpr QStringView accountSignOut = u"Sign out of this computer";
inline constexpr QStringView accountDelete = u"Delete account…";
inline constexpr QStringView accountSignOutNote =
    u"Signing out of this computer does not disconnect the store for other people.";
inline constexpr QStringView accountAppleTitle = u"Remove Trelbo from your Apple account";
inline constexpr QStringView accountAppleDetail =
    u"Your Trelbo account is deleted. Apple keeps the sign-in link until you remove it.";
inline constexpr QStringView accountReviewApple = u"Review Apple access";
inline constexpr QStringView accountDeleteTitle = u"Delete your Trelbo account?";
inline constexpr QStringView accountDeleteMessage =
    u"This removes your account and computer access. The shared store installation remains available to its staff. A fresh sign-in may be required.";
inline constexpr QStringView accountDeleteConfirm = u"Delete account";

} // namespace trelbo::texts
