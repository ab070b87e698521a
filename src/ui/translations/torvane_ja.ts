<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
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
        <source>the device is gone — is it plugged in?</source>
        <translation>デバイスがありません — 接続されていますか？</translation>
    </message>
    <message>
        <source>it is not a serial device</source>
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
</TS>
