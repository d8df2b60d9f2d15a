// Every text the program shows the user, in one place. "%s" marks where
// ShowErrorFormatted puts its one argument.
#pragma once

// Start-up and the work folder.
inline constexpr char kMsgBrandingFailure[] = "Branding check failure (software corrupted)";
// This and the next three texts hold no %s, so they are shown as they stand, without an argument.
inline constexpr char kMsgNoTempDirectory[] = "Error - unable to determine Windows TEMP directory";
inline constexpr char kMsgCannotCreateTempFolder[] = "Error - unable to create TEMP folder";
inline constexpr char kMsgNoIndexPage[] = "No HTML file in ebook";
inline constexpr char kMsgNoCleanupThread[] = "Unexpected error - failed to create cleanup thread";
// The one %s takes the help path, after a blank line made by the two newlines.
inline constexpr char kMsgNoProgramFolder[] =
    "Windows Error - cannot determine Vudurod Oderuzar file path \n\nHelp path is: %s";

// Reading and writing files.
inline constexpr char kMsgUnableToReadFile[] = "Unable to read file: %s";
// %s takes the file's path; unlike the read text there is no colon before it.
inline constexpr char kMsgFailedToWriteFile[] = "Failed to write file %s";
inline constexpr char kMsgInsufficientMemory[] = "Insufficient memory";

// Loading the package.
inline constexpr char kMsgUnmergedStub[] = "Stub not merged with any product files";
inline constexpr char kMsgNoProductFiles[] = "There are no product files in the package";
inline constexpr char kMsgCannotWriteTempFiles[] = "Unable to create temp files for package";
// Ends in a space so that the fault appended to it reads as one sentence; it holds no %s.
inline constexpr char kMsgDamagedPackage[] = "Damaged package: ";  // followed by the fault
inline constexpr char kMsgNoProductTag[] = "Cannot find REPLACEPRODUCTS tag in index page";

// Choosing, extracting and opening a product.
inline constexpr char kMsgNoProductSelected[] = "No product selected";
inline constexpr char kMsgProductSelectionError[] = "Product selection error";
// %s takes the item; the line breaks are part of the text, the space after the first one included.
inline constexpr char kMsgConfirmExtraction[] = "This will extract %s from the\n package as a separate file\n\nProceed?";
inline constexpr char kMsgSaveDialogTitle[] = "Select where to save the extracted item";
inline constexpr char kMsgExtractWriteFailed[] = "Failed to write extracted file (is your hard disk full?)";
inline constexpr char kMsgExtractedFileStatus[] = "Failed to get status of extracted file";
inline constexpr char kMsgPackageFileStatus[] = "Failed to get status of package file";
inline constexpr char kMsgFileExtracted[] = "File extracted successfully";
inline constexpr char kMsgCannotActivateProgram[] = "Unable to activate software %s";
// Starts with the same line as the text above it and adds the reason after a blank line; %s again
// takes what was to be activated.
inline constexpr char kMsgTempFolderBarsPrograms[] =
    "Unable to activate software %s\n\nThe TEMP folder does not allow programs to run";
// %s names the file type, read as in "for %s files".
inline constexpr char kMsgCannotActivateType[] = "Unable to activate your software for %s files";
// This and the next text hold no %s; each runs over several lines joined from adjacent literals.
inline constexpr char kMsgNoPdfReader[] =
    "Failed to activate your PDF file reader\n\nPlease visit https://get.adobe.com/reader/ to download Adobe\n"
    "Acrobat if you don't already have it installed";
inline constexpr char kMsgNoZipReader[] =
    "Failed to activate your Zip file reader\n\nPlease visit https://www.winzip.com/ to download Winzip\n"
    "if you don't already have it installed";
