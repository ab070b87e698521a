<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>LineScanWindow</name>
    <message>
        <source>Line scan</source>
        <translation>Line scan</translation>
    </message>
    <message>
        <source>Rates:</source>
        <translation>Rates:</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>IDs 0 to 31 at the chosen rates. Double-click a servo to choose it.</source>
        <translation>IDs 0 to 31 at the chosen rates. Double-click a servo to choose it.</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Bit rate</source>
        <translation>Bit rate</translation>
    </message>
    <message>
        <source>Stretch</source>
        <translation>Stretch</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>No port is open: choose the servos&apos; port in the main window&apos;s port box first.</source>
        <translation>No port is open: choose the servos&apos; port in the main window&apos;s port box first.</translation>
    </message>
    <message>
        <source>The scan stopped after %1 of %2 probes.</source>
        <translation>The scan stopped after %1 of %2 probes.</translation>
    </message>
    <message>
        <source>Cancelled after %1 of %2 probes: %3 servos found.</source>
        <translation>Cancelled after %1 of %2 probes: %3 servos found.</translation>
    </message>
    <message>
        <source>The scan stopped: %1.</source>
        <translation>The scan stopped: %1.</translation>
    </message>
    <message>
        <source>%1 servos found in %2 probes.%3</source>
        <translation>%1 servos found in %2 probes.%3</translation>
    </message>
    <message>
        <source>ID %1 also answers at %2 bit/s: two servos share this ID. Give one of them another ID before moving either to the other&apos;s rate.</source>
        <translation>ID %1 also answers at %2 bit/s: two servos share this ID. Give one of them another ID before moving either to the other&apos;s rate.</translation>
    </message>
    <message>
        <source> Shared IDs (marked): %1 answer at more than one rate.</source>
        <translation> Shared IDs (marked): %1 answer at more than one rate.</translation>
    </message>
</context>
<context>
    <name>PositionPlotWindow</name>
    <message>
        <source>Position plot</source>
        <translation>Position plot</translation>
    </message>
    <message>
        <source>position</source>
        <translation>position</translation>
    </message>
    <message>
        <source>angle (°)</source>
        <translation>angle (°)</translation>
    </message>
    <message>
        <source>target</source>
        <translation>target</translation>
    </message>
    <message>
        <source>time (s)</source>
        <translation>time (s)</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Export CSV...</source>
        <translation>Export CSV...</translation>
    </message>
    <message>
        <source>Export PNG...</source>
        <translation>Export PNG...</translation>
    </message>
    <message>
        <source>the last 10 s; FREE, moves and reads feed it</source>
        <translation>the last 10 s; FREE, moves and reads feed it</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>CSV files (*.csv)|*.csv|All files|*</source>
        <translation>CSV files (*.csv)|*.csv|All files|*</translation>
    </message>
    <message>
        <source>PNG images (*.png)|*.png|All files|*</source>
        <translation>PNG images (*.png)|*.png|All files|*</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>スレーブなので、ストレッチ・スピード・ポジションは読み取っていません</source>
        <translation>A slave: its stretch, speed and position were not read.</translation>
    </message>
    <message>
        <source>DATA NAMEの入力</source>
        <translation>Enter the DATA NAME</translation>
    </message>
    <message>
        <source>DATA NAMEの変更ができます</source>
        <translation>The DATA NAME can be changed</translation>
    </message>
    <message>
        <source>指定の場所には保存できません</source>
        <translation>Cannot save to the chosen place.</translation>
    </message>
    <message>
        <source>ＩＤを選択してください</source>
        <translation>Choose an ID</translation>
    </message>
    <message>
        <source>permission denied — is the user in the dialout group?</source>
        <translation>permission denied — is the user in the dialout group?</translation>
    </message>
    <message>
        <source>a folder or link on the way to the device can be changed by another user</source>
        <translation>a folder or link on the way to the device can be changed by another user</translation>
    </message>
    <message>
        <source>the port is in use by another program</source>
        <translation>the port is in use by another program</translation>
    </message>
    <message>
        <source>the device is missing (unplugged?)</source>
        <translation>the device is missing (unplugged?)</translation>
    </message>
    <message>
        <source>not a serial device</source>
        <translation>not a serial device</translation>
    </message>
    <message>
        <source>cannot open COM%1</source>
        <translation>cannot open COM%1</translation>
    </message>
    <message>
        <source>: no device has this name</source>
        <translation>: no device has this name</translation>
    </message>
    <message>
        <source>ＣＯＭＭ</source>
        <translation>COMM</translation>
    </message>
    <message>
        <source>ＩＤ</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>ＲＡＴＥ</source>
        <translation>RATE</translation>
    </message>
    <message>
        <source>バージョン</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>オフセット</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>＜</source>
        <translation>&lt;</translation>
    </message>
    <message>
        <source>＞</source>
        <translation>&gt;</translation>
    </message>
    <message>
        <source>ストレッチ</source>
        <translation>Stretch</translation>
    </message>
    <message>
        <source>スピード</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>最高温度</source>
        <translation>Max temp.</translation>
    </message>
    <message>
        <source>最高電流</source>
        <translation>Max current</translation>
    </message>
    <message>
        <source>パンチ</source>
        <translation>Punch</translation>
    </message>
    <message>
        <source>デッドバンド</source>
        <translation>Dead band</translation>
    </message>
    <message>
        <source>ダンピング</source>
        <translation>Damping</translation>
    </message>
    <message>
        <source>プロテククション</source>
        <translation>Protection</translation>
    </message>
    <message>
        <source>リバース</source>
        <translation>Reverse</translation>
    </message>
    <message>
        <source>回転モード</source>
        <translation>Rotation</translation>
    </message>
    <message>
        <source>スレーブ</source>
        <translation>Slave</translation>
    </message>
    <message>
        <source>リミッタ(正転)</source>
        <translation>Limit (fwd)</translation>
    </message>
    <message>
        <source>リミッタ(逆転)</source>
        <translation>Limit (rev)</translation>
    </message>
    <message>
        <source>ＭＯＶＥ</source>
        <translation>MOVE</translation>
    </message>
    <message>
        <source>unexpected error of unknown kind</source>
        <translation>unexpected error of unknown kind</translation>
    </message>
</context>
<context>
    <name>TTitleForm</name>
    <message>
        <source>注意：書き込こみ不可</source>
        <translation>Caution: cannot write</translation>
    </message>
    <message>
        <source>機器の接続が正しくない可能性があります。</source>
        <translation>The devices may be connected wrongly.</translation>
    </message>
    <message>
        <source>・同じＩＤの機器が複数接続されていませんか？</source>
        <translation>- Several devices with the same ID?</translation>
    </message>
    <message>
        <source>・対象外の機器が接続されていませんか？</source>
        <translation>- A device this tool does not support?</translation>
    </message>
</context>
<context>
    <name>ToolFiles</name>
    <message>
        <source>cannot save %1: it is not a file of yours that you may write, or its folder is not writable</source>
        <translation>cannot save %1: it is not a file of yours that you may write, or its folder is not writable</translation>
    </message>
</context>
<context>
    <name>TransactionLog</name>
    <message>
        <source>refused by the guard</source>
        <translation>refused by the guard</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>no answer (no echo)</source>
        <translation>no answer (no echo)</translation>
    </message>
    <message>
        <source>no answer</source>
        <translation>no answer</translation>
    </message>
    <message>
        <source>short (%1 of %2 bytes)</source>
        <translation>short (%1 of %2 bytes)</translation>
    </message>
    <message>
        <source>long</source>
        <translation>long</translation>
    </message>
    <message>
        <source>bad echo</source>
        <translation>bad echo</translation>
    </message>
    <message>
        <source>wrong answer</source>
        <translation>wrong answer</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Command</source>
        <translation>Command</translation>
    </message>
    <message>
        <source>Frame</source>
        <translation>Frame</translation>
    </message>
    <message>
        <source>Reply</source>
        <translation>Reply</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Duration</translation>
    </message>
    <message>
        <source>Outcome</source>
        <translation>Outcome</translation>
    </message>
</context>
<context>
    <name>TransactionMonitorWindow</name>
    <message>
        <source>Transaction monitor</source>
        <translation>Transaction monitor</translation>
    </message>
    <message>
        <source>short (62 of 65 bytes)</source>
        <translation>short (62 of 65 bytes)</translation>
    </message>
    <message>
        <source>all commands</source>
        <translation>all commands</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Save CSV...</source>
        <translation>Save CSV...</translation>
    </message>
    <message>
        <source>Show:</source>
        <translation>Show:</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>%1 of %2 transactions (the last %3 are kept)</source>
        <translation>%1 of %2 transactions (the last %3 are kept)</translation>
    </message>
    <message>
        <source>CSV files (*.csv)|*.csv|All files|*</source>
        <translation>CSV files (*.csv)|*.csv|All files|*</translation>
    </message>
</context>
<context>
    <name>WindowTools</name>
    <message>
        <source>Scan the line</source>
        <translation>Scan the line</translation>
    </message>
    <message>
        <source>Position plot</source>
        <translation>Position plot</translation>
    </message>
    <message>
        <source>Transaction monitor</source>
        <translation>Transaction monitor</translation>
    </message>
</context>
</TS>
