; Inno Setup script: builds WindowsSetup.exe from the deployed folder.
; iscc /DSourceDir=C:\brindle\deploy packaging\windows\brindle.iss
#define AppVersion "1.1.14"

[Setup]
AppId={{6F1B5B8E-6C3B-4F7E-9C61-2B1D0B7A4E11}
AppName=Brindle
AppVersion={#AppVersion}
AppPublisher=Zelmora
DefaultDirName={autopf}\Brindle
DefaultGroupName=Brindle
ArchitecturesAllowed=x64
ArchitecturesInstallIn64BitMode=x64
MinVersion=6.1
OutputBaseFilename=WindowsSetup
Compression=lzma2
SolidCompression=yes

[Files]
Source: "{#SourceDir}\*"; DestDir: "{app}"; Flags: recursesubdirs ignoreversion

[Icons]
Name: "{group}\Brindle"; Filename: "{app}\brindle.exe"
Name: "{autodesktop}\Brindle"; Filename: "{app}\brindle.exe"; Tasks: desktopicon

[Tasks]
Name: "desktopicon"; Description: "Create a desktop icon"; Flags: unchecked

[Run]
Filename: "{app}\brindle.exe"; Description: "Start Brindle"; Flags: nowait postinstall skipifsilent
