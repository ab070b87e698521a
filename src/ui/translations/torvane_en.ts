<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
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
        <source>the device is gone — is it plugged in?</source>
        <translation>the device is gone — is it plugged in?</translation>
    </message>
    <message>
        <source>it is not a serial device</source>
        <translation>it is not a serial device</translation>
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
</TS>
