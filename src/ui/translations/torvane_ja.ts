<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>LineScanWindow</name>
    <message>
        <source>Line scan</source>
        <translation>ラインスキャン</translation>
    </message>
    <message>
        <source>Rates:</source>
        <translation>通信速度：</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>スキャン</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>中止</translation>
    </message>
    <message>
        <source>IDs 0 to 31 at the chosen rates. Double-click a servo to choose it.</source>
        <translation>選んだ通信速度で ID 0～31 を調べます。サーボをダブルクリックすると選択します。</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Bit rate</source>
        <translation>通信速度</translation>
    </message>
    <message>
        <source>Stretch</source>
        <translation>ストレッチ</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>スピード</translation>
    </message>
    <message>
        <source>No port is open: choose the servos&apos; port in the main window&apos;s port box first.</source>
        <translation>ポートが開いていません：先にメインウィンドウのポート欄でサーボのポートを選んでください。</translation>
    </message>
    <message>
        <source>The scan stopped after %1 of %2 probes.</source>
        <translation>%2 回中 %1 回の問い合わせでスキャンが止まりました。</translation>
    </message>
    <message>
        <source>Cancelled after %1 of %2 probes: %3 servos found.</source>
        <translation>%2 回中 %1 回の問い合わせで中止しました：サーボ %3 台。</translation>
    </message>
    <message>
        <source>The scan stopped: %1.</source>
        <translation>スキャンが止まりました：%1。</translation>
    </message>
    <message>
        <source>%1 servos found in %2 probes.%3</source>
        <translation>%2 回の問い合わせでサーボ %1 台が見つかりました。%3</translation>
    </message>
    <message>
        <source>ID %1 also answers at %2 bit/s: two servos share this ID. Give one of them another ID before moving either to the other&apos;s rate.</source>
        <translation>ID %1 は %2 bit/s でも応答します：2 台のサーボが同じ ID です。どちらかを相手の通信速度に変える前に、一方に別の ID を付けてください。</translation>
    </message>
    <message>
        <source> Shared IDs (marked): %1 answer at more than one rate.</source>
        <translation> 重複 ID（色付き）：%1 は複数の通信速度で応答します。</translation>
    </message>
</context>
<context>
    <name>PositionPlotWindow</name>
    <message>
        <source>Position plot</source>
        <translation>位置グラフ</translation>
    </message>
    <message>
        <source>position</source>
        <translation>位置</translation>
    </message>
    <message>
        <source>angle (°)</source>
        <translation>角度 (°)</translation>
    </message>
    <message>
        <source>target</source>
        <translation>目標</translation>
    </message>
    <message>
        <source>time (s)</source>
        <translation>時間 (秒)</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>一時停止</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>クリア</translation>
    </message>
    <message>
        <source>Export CSV...</source>
        <translation>CSV 出力...</translation>
    </message>
    <message>
        <source>Export PNG...</source>
        <translation>PNG 出力...</translation>
    </message>
    <message>
        <source>the last 10 s; FREE, moves and reads feed it</source>
        <translation>直近 10 秒：FREE・移動・読み込みで更新</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>再開</translation>
    </message>
    <message>
        <source>CSV files (*.csv)|*.csv|All files|*</source>
        <translation>CSV ファイル (*.csv)|*.csv|すべてのファイル|*</translation>
    </message>
    <message>
        <source>PNG images (*.png)|*.png|All files|*</source>
        <translation>PNG 画像 (*.png)|*.png|すべてのファイル|*</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>スレーブなので、ストレッチ・スピード・ポジションは読み取っていません</source>
        <translation>スレーブなので、ストレッチ・スピード・ポジションは読み取っていません</translation>
    </message>
    <message>
        <source>DATA NAMEの入力</source>
        <translation>DATA NAMEの入力</translation>
    </message>
    <message>
        <source>DATA NAMEの変更ができます</source>
        <translation>DATA NAMEの変更ができます</translation>
    </message>
    <message>
        <source>指定の場所には保存できません</source>
        <translation>指定の場所には保存できません</translation>
    </message>
    <message>
        <source>ＩＤを選択してください</source>
        <translation>ＩＤを選択してください</translation>
    </message>
    <message>
        <source>permission denied — is the user in the dialout group?</source>
        <translation>アクセスが拒否されました — ユーザーは dialout グループに入っていますか？</translation>
    </message>
    <message>
        <source>a folder or link on the way to the device can be changed by another user</source>
        <translation>デバイスまでの途中のフォルダかリンクを他のユーザーが変更できます</translation>
    </message>
    <message>
        <source>the port is in use by another program</source>
        <translation>ポートは他のプログラムが使用中です</translation>
    </message>
    <message>
        <source>the device is missing (unplugged?)</source>
        <translation>デバイスがありません — 接続されていますか？</translation>
    </message>
    <message>
        <source>not a serial device</source>
        <translation>シリアルデバイスではありません</translation>
    </message>
    <message>
        <source>cannot open COM%1</source>
        <translation>COM%1 を開けません</translation>
    </message>
    <message>
        <source>: no device has this name</source>
        <translation>：この名前のデバイスはありません</translation>
    </message>
    <message>
        <source>ＣＯＭＭ</source>
        <translation>ＣＯＭＭ</translation>
    </message>
    <message>
        <source>ＩＤ</source>
        <translation>ＩＤ</translation>
    </message>
    <message>
        <source>ＲＡＴＥ</source>
        <translation>ＲＡＴＥ</translation>
    </message>
    <message>
        <source>バージョン</source>
        <translation>バージョン</translation>
    </message>
    <message>
        <source>オフセット</source>
        <translation>オフセット</translation>
    </message>
    <message>
        <source>＜</source>
        <translation>＜</translation>
    </message>
    <message>
        <source>＞</source>
        <translation>＞</translation>
    </message>
    <message>
        <source>ストレッチ</source>
        <translation>ストレッチ</translation>
    </message>
    <message>
        <source>スピード</source>
        <translation>スピード</translation>
    </message>
    <message>
        <source>最高温度</source>
        <translation>最高温度</translation>
    </message>
    <message>
        <source>最高電流</source>
        <translation>最高電流</translation>
    </message>
    <message>
        <source>パンチ</source>
        <translation>パンチ</translation>
    </message>
    <message>
        <source>デッドバンド</source>
        <translation>デッドバンド</translation>
    </message>
    <message>
        <source>ダンピング</source>
        <translation>ダンピング</translation>
    </message>
    <message>
        <source>プロテククション</source>
        <translation>プロテククション</translation>
    </message>
    <message>
        <source>リバース</source>
        <translation>リバース</translation>
    </message>
    <message>
        <source>回転モード</source>
        <translation>回転モード</translation>
    </message>
    <message>
        <source>スレーブ</source>
        <translation>スレーブ</translation>
    </message>
    <message>
        <source>リミッタ(正転)</source>
        <translation>リミッタ(正転)</translation>
    </message>
    <message>
        <source>リミッタ(逆転)</source>
        <translation>リミッタ(逆転)</translation>
    </message>
    <message>
        <source>ＭＯＶＥ</source>
        <translation>ＭＯＶＥ</translation>
    </message>
    <message>
        <source>unexpected error of unknown kind</source>
        <translation>種類の分からない予期しないエラー</translation>
    </message>
</context>
<context>
    <name>TTitleForm</name>
    <message>
        <source>注意：書き込こみ不可</source>
        <translation>注意：書き込こみ不可</translation>
    </message>
    <message>
        <source>機器の接続が正しくない可能性があります。</source>
        <translation>機器の接続が正しくない可能性があります。</translation>
    </message>
    <message>
        <source>・同じＩＤの機器が複数接続されていませんか？</source>
        <translation>・同じＩＤの機器が複数接続されていませんか？</translation>
    </message>
    <message>
        <source>・対象外の機器が接続されていませんか？</source>
        <translation>・対象外の機器が接続されていませんか？</translation>
    </message>
</context>
<context>
    <name>ToolFiles</name>
    <message>
        <source>cannot save %1: it is not a file of yours that you may write, or its folder is not writable</source>
        <translation>%1 に保存できません：書き込める自分のファイルではないか、フォルダに書き込めません</translation>
    </message>
</context>
<context>
    <name>TransactionLog</name>
    <message>
        <source>refused by the guard</source>
        <translation>ガードが拒否</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>no answer (no echo)</source>
        <translation>応答なし（エコーなし）</translation>
    </message>
    <message>
        <source>no answer</source>
        <translation>応答なし</translation>
    </message>
    <message>
        <source>short (%1 of %2 bytes)</source>
        <translation>不足（%2 バイト中 %1）</translation>
    </message>
    <message>
        <source>long</source>
        <translation>過剰</translation>
    </message>
    <message>
        <source>bad echo</source>
        <translation>エコー不一致</translation>
    </message>
    <message>
        <source>wrong answer</source>
        <translation>不正な応答</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>時刻</translation>
    </message>
    <message>
        <source>Command</source>
        <translation>コマンド</translation>
    </message>
    <message>
        <source>Frame</source>
        <translation>送信</translation>
    </message>
    <message>
        <source>Reply</source>
        <translation>応答</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>所要時間</translation>
    </message>
    <message>
        <source>Outcome</source>
        <translation>結果</translation>
    </message>
</context>
<context>
    <name>TransactionMonitorWindow</name>
    <message>
        <source>Transaction monitor</source>
        <translation>通信モニタ</translation>
    </message>
    <message>
        <source>short (62 of 65 bytes)</source>
        <translation>不足（65 バイト中 62）</translation>
    </message>
    <message>
        <source>all commands</source>
        <translation>すべてのコマンド</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>一時停止</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>クリア</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>コピー</translation>
    </message>
    <message>
        <source>Save CSV...</source>
        <translation>CSV 保存...</translation>
    </message>
    <message>
        <source>Show:</source>
        <translation>表示：</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>再開</translation>
    </message>
    <message>
        <source>%1 of %2 transactions (the last %3 are kept)</source>
        <translation>%2 件中 %1 件の通信（直近 %3 件を保持）</translation>
    </message>
    <message>
        <source>CSV files (*.csv)|*.csv|All files|*</source>
        <translation>CSV ファイル (*.csv)|*.csv|すべてのファイル|*</translation>
    </message>
</context>
<context>
    <name>WindowTools</name>
    <message>
        <source>Scan the line</source>
        <translation>ラインをスキャン</translation>
    </message>
    <message>
        <source>Position plot</source>
        <translation>位置グラフ</translation>
    </message>
    <message>
        <source>Transaction monitor</source>
        <translation>通信モニタ</translation>
    </message>
</context>
</TS>
