/*
 * Names the keys under which the settings program fetches its texts with LoadText. Each constant
 * is passed where a label, group title, tab title, tooltip, button text or message is set.
 * Changing a number makes that place show a different text.
 */
#pragma once

// Numbers of kpconfig's string-table texts (resources/Kpconfig.strings), looked up
// through the language file.
namespace ConfigText {
constexpr int EnterMailboxUrl = 102;
constexpr int SetDefaultMailtoFailed = 108;
// The three tooltips of the status icon, chosen by StatusToolTip from the check state.
constexpr int AddressChecked = 110;
constexpr int AddressCheckFailed = 111;
constexpr int AddressNotChecked = 112;
constexpr int Mailbox = 113;
constexpr int Address = 114;
constexpr int CheckAddress = 115;
constexpr int DefaultMailClient = 116;
constexpr int GeneralTitle = 119;
constexpr int SheetCaption = 120;
constexpr int UserName = 122;
constexpr int Password = 123;
constexpr int SecurityTitle = 126;
constexpr int LogonInformation = 141;
constexpr int SupportTitle = 142;
constexpr int Diagnostics = 143;
constexpr int EnableLogging = 144;
constexpr int LoggingNote = 145;
constexpr int LogonExplanation = 146;
constexpr int UserNameForms = 147;
constexpr int MakerSupport = 150;
constexpr int EMail = 151;
constexpr int Web = 152;
// Button texts that the sheet sets in OnInitDialog.
constexpr int Ok = 153;
constexpr int Cancel = 154;
constexpr int VersionLine = 159;
constexpr int UseOwaFont = 161;
constexpr int UseMailtoBody = 162;
constexpr int UseOwaSignature = 163;
constexpr int OptionsTitle = 164;
constexpr int Apply = 165;
constexpr int ReportIssue = 166;
// The two messages a LightOnly check result can show; CheckAddress picks one.
constexpr int OwaLightNotSupported = 242;
constexpr int ErrorSavingLogon = 280;
constexpr int AddressExample = 281;
constexpr int BrowserTooOld = 320;
}  // namespace ConfigText
