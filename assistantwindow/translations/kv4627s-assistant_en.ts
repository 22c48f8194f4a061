<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AssistantWindow</name>
    <message>
        <source>KV4627S 校准助手</source>
        <translation>KV4627S Calibration Assistant</translation>
    </message>
    <message>
        <source>1 查找传感器</source>
        <translation>1 Find sensors</translation>
    </message>
    <message>
        <source>2 观察</source>
        <translation>2 Watch</translation>
    </message>
    <message>
        <source>3 校准</source>
        <translation>3 Calibrate</translation>
    </message>
    <message>
        <source>4 记录</source>
        <translation>4 Record</translation>
    </message>
    <message>
        <source>传感器</source>
        <translation>Sensor</translation>
    </message>
    <message>
        <source>收发报文</source>
        <translation>Frames sent and received</translation>
    </message>
    <message>
        <source>5 批量校准</source>
        <translation>5 Chamber load</translation>
    </message>
    <message>
        <source>历史</source>
        <translation>History</translation>
    </message>
</context>
<context>
    <name>BatchSummary</name>
    <message>
        <source>已校准</source>
        <translation>Calibrated</translation>
    </message>
    <message>
        <source>须单独校准</source>
        <translation>Calibrate alone</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>No reply</translation>
    </message>
    <message>
        <source>未校准</source>
        <translation>Not calibrated</translation>
    </message>
    <message>
        <source>批次：%1</source>
        <translation>Batch: %1</translation>
    </message>
    <message>
        <source>第 %1 页，共 %2 页</source>
        <translation>Page %1 of %2</translation>
    </message>
    <message>
        <source>批次校准汇总</source>
        <translation>Batch calibration summary</translation>
    </message>
    <message>
        <source>批次</source>
        <translation>Batch</translation>
    </message>
    <message>
        <source>实验室</source>
        <translation>Laboratory</translation>
    </message>
    <message>
        <source>客户</source>
        <translation>Customer</translation>
    </message>
    <message>
        <source>校准日期</source>
        <translation>Calibrated</translation>
    </message>
    <message>
        <source>签发日期</source>
        <translation>Issued</translation>
    </message>
    <message>
        <source>线路</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>参考仪器</source>
        <translation>Reference</translation>
    </message>
    <message>
        <source>判定规则</source>
        <translation>Decision rule</translation>
    </message>
    <message>
        <source>简单接受</source>
        <translation>Simple acceptance</translation>
    </message>
    <message>
        <source>保护带</source>
        <translation>Guard-banded</translation>
    </message>
    <message>
        <source>传感器</source>
        <translation>Sensors</translation>
    </message>
    <message>
        <source>证书编号</source>
        <translation>Certificate</translation>
    </message>
    <message>
        <source>标签</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>量</source>
        <translation>Quantity</translation>
    </message>
    <message>
        <source>校准前</source>
        <translation>As found</translation>
    </message>
    <message>
        <source>校准后</source>
        <translation>As left</translation>
    </message>
    <message>
        <source>U (k = 2)</source>
        <translation>U (k = 2)</translation>
    </message>
    <message>
        <source>结论</source>
        <translation>Verdict</translation>
    </message>
    <message>
        <source>不合格</source>
        <translation>Fail</translation>
    </message>
    <message>
        <source>批次校准汇总 %1</source>
        <translation>Batch calibration summary %1</translation>
    </message>
</context>
<context>
    <name>CalibratePage</name>
    <message>
        <source>稳定后校准</source>
        <translation>Calibrate when stable</translation>
    </message>
    <message>
        <source>立即校准</source>
        <translation>Calibrate now</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>检查第二点</source>
        <translation>Check second point</translation>
    </message>
    <message>
        <source>不校准温度时留空</source>
        <translation>Leave empty to skip temperature</translation>
    </message>
    <message>
        <source>不校准湿度时留空</source>
        <translation>Leave empty to skip humidity</translation>
    </message>
    <message>
        <source>可选</source>
        <translation>Optional</translation>
    </message>
    <message>
        <source>参考值</source>
        <translation>Reference</translation>
    </message>
    <message>
        <source>校准前</source>
        <translation>As found</translation>
    </message>
    <message>
        <source>校准后</source>
        <translation>As left</translation>
    </message>
    <message>
        <source>修正值</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>温度</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>湿度</source>
        <translation>Humidity</translation>
    </message>
    <message>
        <source>参考仪器的读数</source>
        <translation>Reading of the reference instrument</translation>
    </message>
    <message>
        <source>温度参考值 (°C)</source>
        <translation>Temperature reference (°C)</translation>
    </message>
    <message>
        <source>容差 ±</source>
        <translation>Tolerance ±</translation>
    </message>
    <message>
        <source>湿度参考值 (%RH)</source>
        <translation>Humidity reference (%RH)</translation>
    </message>
    <message>
        <source>第二参考点（可选）：在另一温湿度下读数稳定后检查斜率误差</source>
        <translation>Second reference point (optional): once stable at another temperature or humidity, check for a slope error</translation>
    </message>
    <message>
        <source>写入发往地址 250，线上每个传感器都会收到：校准时线上只能接这一个传感器。写入前先用地址查询确认只有它应答，写入后读回修正值，再等读数稳定后判定。</source>
        <translation>The write goes to address 250, which every sensor on the line takes: only the sensor being calibrated may be connected. Before the write, the address query must be answered by this sensor alone; after it, the offset is read back and the reading watched until stable before the verdict.</translation>
    </message>
    <message>
        <source>温度参考值</source>
        <translation>Temperature reference</translation>
    </message>
    <message>
        <source>湿度参考值</source>
        <translation>Humidity reference</translation>
    </message>
    <message>
        <source>%1“%2”不是数字。</source>
        <translation>%1 &quot;%2&quot; is not a number.</translation>
    </message>
    <message>
        <source>请填写温度或湿度的参考值（或两者都填）。</source>
        <translation>Enter a temperature or a humidity reference (or both).</translation>
    </message>
    <message>
        <source>请先在“观察”中开始观察这个传感器：校准用的是稳定窗口内的平均值。</source>
        <translation>Start watching this sensor in &quot;Watch&quot; first: the calibration uses the mean over the stability window.</translation>
    </message>
    <message>
        <source>等待读数稳定后自动校准……</source>
        <translation>Waiting for a stable reading, then calibrating…</translation>
    </message>
    <message>
        <source>读数尚未稳定（还需 %1）。现在校准用的是不稳定的平均值，结果可能不准。
仍要现在校准吗？</source>
        <translation>The reading is not stable yet (%1 to go). Calibrating now uses the mean of an unsteady reading, and the result may be off.
Calibrate now anyway?</translation>
    </message>
    <message>
        <source>已取消。</source>
        <translation>Cancelled.</translation>
    </message>
    <message>
        <source>%1：写入后读数离参考值更远了（%2 → %3，参考值 %4）。这个传感器上修正值的作用方向与预期相反，或参考值变了：请勿使用，检查后再校准。</source>
        <translation>%1: after the write the reading moved away from the reference (%2 → %3, reference %4). The offset acts the opposite way on this sensor, or the reference changed: do not use the sensor; check it and calibrate again.</translation>
    </message>
    <message>
        <source>%1：校准后与参考值相差 %2，超出容差 ±%3。</source>
        <translation>%1: %2 off the reference after calibration, outside the tolerance of ±%3.</translation>
    </message>
    <message>
        <source>合格：校准后读数在容差之内。</source>
        <translation>Pass: the reading is within the tolerance after calibration.</translation>
    </message>
    <message>
        <source>不合格。</source>
        <translation>Fail.</translation>
    </message>
    <message>
        <source>请先在第一个参考点完成一次校准。</source>
        <translation>Complete a calibration at the first reference point first.</translation>
    </message>
    <message>
        <source>%1第二参考值“%2”不是数字。</source>
        <translation>%1 second reference &quot;%2&quot; is not a number.</translation>
    </message>
    <message>
        <source>%1：第一个参考点没有校准%1，无法比较。</source>
        <translation>%1: the first reference point did not calibrate %1; nothing to compare.</translation>
    </message>
    <message>
        <source>%1：读数尚未稳定（还需 %2），下面的结果仅供参考。</source>
        <translation>%1: the reading is not stable yet (%2 to go); the result below is only a guide.</translation>
    </message>
    <message>
        <source>%1：两个参考点离得太近，看不出斜率。</source>
        <translation>%1: the two reference points are too close together to show a slope.</translation>
    </message>
    <message>
        <source>%1：第二点偏差 %2，超出容差 ±%3。这是斜率（增益）误差，修正值无法消除。</source>
        <translation>%1: %2 off at the second point, outside the tolerance of ±%3. This is a slope (gain) error that no offset can fix.</translation>
    </message>
    <message>
        <source>%1：第二点偏差 %2，在容差之内，没有斜率误差。</source>
        <translation>%1: %2 off at the second point, within the tolerance: no slope error.</translation>
    </message>
    <message>
        <source>请填写第二参考点的温度或湿度。</source>
        <translation>Enter the second point&apos;s temperature or humidity reference.</translation>
    </message>
    <message>
        <source>（现为 %1）</source>
        <translation> (now %1)</translation>
    </message>
    <message>
        <source>校准开始：校准前读数取稳定窗口内的平均值。</source>
        <translation>Calibration started: the as-found value is the mean over the stability window.</translation>
    </message>
    <message>
        <source>%1修正值已发往地址 250。</source>
        <translation>The %1 offset was sent to address 250.</translation>
    </message>
    <message>
        <source>修正值已写入并读回一致。正在等待读数重新稳定……</source>
        <translation>The offset was written and read back the same. Waiting for the reading to settle again…</translation>
    </message>
    <message>
        <source>校准正在进行。</source>
        <translation>A calibration is under way.</translation>
    </message>
    <message>
        <source>请至少填写一个参考值（温度或湿度）。</source>
        <translation>Enter at least one reference (temperature or humidity).</translation>
    </message>
    <message>
        <source>查找在此串口上发现了不止一个传感器。写入发往地址 250，线上每个传感器都会收到，所以拒绝写入：请只接这一个传感器后重新查找。</source>
        <translation>Find saw more than one sensor on this port. The write goes to address 250, which every sensor on the line takes, so it is refused: connect only this sensor and find again.</translation>
    </message>
    <message>
        <source>还没有读数：请先在“观察”中读到这个传感器。</source>
        <translation>No readings yet: watch this sensor in &quot;Watch&quot; first.</translation>
    </message>
    <message>
        <source>%1：稳定窗口内没有读数。</source>
        <translation>%1: no readings in the stability window.</translation>
    </message>
    <message>
        <source>%1：新的修正值 %2 超出 -10 到 10 的范围，传感器不接受。请检查参考值和传感器。</source>
        <translation>%1: the new offset %2 lies outside -10 to 10, which the sensor does not accept. Check the reference and the sensor.</translation>
    </message>
    <message>
        <source>%1：无法算出修正值。</source>
        <translation>%1: the offset cannot be worked out.</translation>
    </message>
    <message>
        <source>传感器换了（串口、波特率或地址）：待稳定后的校准已取消，没有写入。</source>
        <translation>The sensor changed (port, rate or address): the calibration waiting for a stable reading was let go; nothing was written.</translation>
    </message>
    <message>
        <source>正在写入%1修正值 %2 ……</source>
        <translation>Writing the %1 offset %2…</translation>
    </message>
    <message>
        <source>%1修正值已发出，无法收回：等写入的结果和读回之后再结束。</source>
        <translation>The %1 offset has been sent and cannot be called back: the run ends once the write is answered and read back.</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>%1修正值 %2 已写入并读回一致。</source>
        <translation>The %1 offset %2 was written and read back equal.</translation>
    </message>
    <message>
        <source>%1修正值读回与写入的不同：写入 %2，读回 %3。</source>
        <translation>The %1 offset read back differs from the one written: wrote %2, read back %3.</translation>
    </message>
    <message>
        <source>%1修正值已写入，但读回没有得到干净的应答（%2）：传感器中现在的修正值未知。</source>
        <translation>The %1 offset was written, but the read-back got no clean reply (%2): the offset now in the sensor is unknown.</translation>
    </message>
    <message>
        <source>%1修正值已发出，但写入的应答不正确（%2）：可能已写入，也可能没有。读回的修正值：%3。不会自动重写。</source>
        <translation>The %1 offset was sent, but the reply to the write was not right (%2): it may or may not have been taken. Offset read back: %3. It is not written again on its own.</translation>
    </message>
    <message>
        <source>拒绝写入%1修正值：写入前的地址查询没有得到这个传感器（地址 %2）干净的应答（%3）。写入发往地址 250，线上每个传感器都会收到：请只接这一个传感器。</source>
        <translation>The %1 offset write is refused: the address query before it did not get one clean reply from this sensor (address %2) (%3). The write goes to address 250, which every sensor on the line takes: connect only this sensor.</translation>
    </message>
    <message>
        <source>拒绝写入%1修正值：写入前的地址查询由地址 %2 的传感器应答，不是地址 %3。写入发往地址 250，线上每个传感器都会收到：请只接这一个传感器。</source>
        <translation>The %1 offset write is refused: the address query before it was answered by the sensor at address %2, not %3. The write goes to address 250, which every sensor on the line takes: connect only this sensor.</translation>
    </message>
    <message>
        <source>%1修正值没有发出：已取消。</source>
        <translation>The %1 offset was not sent: cancelled.</translation>
    </message>
    <message>
        <source>%1修正值没有发出：%2。</source>
        <translation>The %1 offset was not sent: %2.</translation>
    </message>
    <message>
        <source>%1修正值 %2 无法写入寄存器。</source>
        <translation>The %1 offset %2 does not fit the sensor&apos;s register.</translation>
    </message>
    <message>
        <source>校准未完成（%1）。</source>
        <translation>Calibration not completed (%1).</translation>
    </message>
    <message>
        <source>窗口将在写入有了结果、记录写好之后关闭。</source>
        <translation>The window closes once the write has its outcome and the record is written.</translation>
    </message>
    <message>
        <source>温度容差</source>
        <translation>Temperature tolerance</translation>
    </message>
    <message>
        <source>湿度容差</source>
        <translation>Humidity tolerance</translation>
    </message>
    <message>
        <source>第二点温度参考值 (°C)</source>
        <translation>Second point temperature reference (°C)</translation>
    </message>
    <message>
        <source>第二点湿度参考值 (%RH)</source>
        <translation>Second point humidity reference (%RH)</translation>
    </message>
    <message>
        <source>校准步骤</source>
        <translation>Calibration steps</translation>
    </message>
    <message>
        <source>校准结果</source>
        <translation>Calibration results</translation>
    </message>
</context>
<context>
    <name>CalibrationReport</name>
    <message>
        <source>校准报告</source>
        <translation>Calibration report</translation>
    </message>
    <message>
        <source>KV4627S 温湿度传感器校准报告</source>
        <translation>KV4627S temperature and humidity sensor calibration report</translation>
    </message>
    <message>
        <source>串口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Started</translation>
    </message>
    <message>
        <source>写入</source>
        <translation>Written</translation>
    </message>
    <message>
        <source>结束</source>
        <translation>Finished</translation>
    </message>
    <message>
        <source>量</source>
        <translation>Quantity</translation>
    </message>
    <message>
        <source>参考值</source>
        <translation>Reference</translation>
    </message>
    <message>
        <source>容差 ±</source>
        <translation>Tolerance ±</translation>
    </message>
    <message>
        <source>校准前</source>
        <translation>As found</translation>
    </message>
    <message>
        <source>校准后</source>
        <translation>As left</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>温度 (°C)</source>
        <translation>Temperature (°C)</translation>
    </message>
    <message>
        <source>湿度 (%RH)</source>
        <translation>Humidity (%RH)</translation>
    </message>
    <message>
        <source>校准人：____________________      日期：____________________</source>
        <translation>Calibrated by: ____________________      Date: ____________________</translation>
    </message>
    <message>
        <source>原修正值</source>
        <translation>Offset before</translation>
    </message>
    <message>
        <source>拟写入</source>
        <translation>Meant</translation>
    </message>
    <message>
        <source>传感器中现为</source>
        <translation>Now in the sensor</translation>
    </message>
    <message>
        <source>结论：%1</source>
        <translation>Result: %1</translation>
    </message>
    <message>
        <source>校准前、校准后的读数为稳定窗口内的平均值。每次写入之后都读回传感器中的修正值（“传感器中现为”；“--”：未能读回）。</source>
        <translation>As-found and as-left values are means over the stability window. After every write the offset in the sensor is read back (&quot;Now in the sensor&quot;; &quot;--&quot;: could not be read back).</translation>
    </message>
</context>
<context>
    <name>Certificate</name>
    <message>
        <source>合格</source>
        <translation>Pass</translation>
    </message>
    <message>
        <source>不合格</source>
        <translation>Fail</translation>
    </message>
    <message>
        <source>未校准：传感器不接受在其自身地址上的写入，须单独接在线路上校准</source>
        <translation>Not calibrated: the sensor does not take a write at its own address; calibrate it alone on the line</translation>
    </message>
    <message>
        <source>未校准：传感器在校准前停止应答</source>
        <translation>Not calibrated: the sensor stopped answering before its calibration</translation>
    </message>
    <message>
        <source>未校准：本批次在轮到该传感器之前结束</source>
        <translation>Not calibrated: the batch ended before this sensor&apos;s turn</translation>
    </message>
    <message>
        <source>未判定</source>
        <translation>Not judged</translation>
    </message>
    <message>
        <source>判定规则：简单接受。校准后的误差（校准后读数 − 参考值）的绝对值不大于容差即为合格；测量不确定度已给出，但不计入判定。</source>
        <translation>Decision rule: simple acceptance. The sensor passes when the magnitude of its error as left (as-left reading − reference) is within the tolerance; the measurement uncertainty is stated but not taken into the decision.</translation>
    </message>
    <message>
        <source>判定规则：保护带。校准后的误差的绝对值加上其扩展不确定度 U （k = 2）不大于容差才为合格。</source>
        <translation>Decision rule: guard-banded. The sensor passes only when the magnitude of its error as left plus its expanded uncertainty U (k = 2) is within the tolerance.</translation>
    </message>
    <message>
        <source>校准证书</source>
        <translation>Calibration certificate</translation>
    </message>
    <message>
        <source>证书编号：%1</source>
        <translation>Certificate no.: %1</translation>
    </message>
    <message>
        <source>第 %1 页，共 %2 页</source>
        <translation>Page %1 of %2</translation>
    </message>
    <message>
        <source>1  校准实验室与客户</source>
        <translation>1  Calibration laboratory and customer</translation>
    </message>
    <message>
        <source>实验室</source>
        <translation>Laboratory</translation>
    </message>
    <message>
        <source>实验室地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>客户</source>
        <translation>Customer</translation>
    </message>
    <message>
        <source>2  校准对象</source>
        <translation>2  Item calibrated</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>温湿度传感器</source>
        <translation>Temperature and humidity sensor</translation>
    </message>
    <message>
        <source>标签</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>型号</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>Modbus 地址</source>
        <translation>Modbus address</translation>
    </message>
    <message>
        <source>线路</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>3  校准方法</source>
        <translation>3  Method</translation>
    </message>
    <message>
        <source>比较法：传感器与参考仪器一同置于温湿度箱中，在同一段时间内比对。所有传感器在同一稳定窗口内的平均值为校准前读数。修正值 = 原修正值 +（参考值 − 校准前读数），保留两位小数，以功能码 06 写入传感器自身的地址，并读回确认。写入后重新稳定，再取稳定窗口内的平均值为校准后读数。稳定判据：整个窗口内读数的极差不超过容差，且最小二乘趋势（斜率乘以窗口长度）不超过容差的一半，期间传感器没有长时间失去应答。</source>
        <translation>Comparison: the sensors and the reference instrument are placed together in a climatic chamber and compared over the same minutes. The as-found reading is the mean over one stability window shared by all sensors. The new offset = offset before + (reference − as found), to two decimals, is written with function 06 to the sensor&apos;s own address and read back. After the write the sensors settle again, and the mean over a new stability window is the as-left reading. Stability criterion: over the whole window the spread of the readings stays within the tolerance, the least-squares trend (its slope times the window&apos;s length) within half the tolerance, and the sensor never falls silent for long.</translation>
    </message>
    <message>
        <source>4  日期与环境条件</source>
        <translation>4  Dates and conditions</translation>
    </message>
    <message>
        <source>校准日期</source>
        <translation>Calibrated</translation>
    </message>
    <message>
        <source>签发日期</source>
        <translation>Issued</translation>
    </message>
    <message>
        <source>室内温度</source>
        <translation>Room temperature</translation>
    </message>
    <message>
        <source>室内湿度</source>
        <translation>Room humidity</translation>
    </message>
    <message>
        <source>环境数据来源</source>
        <translation>Conditions from</translation>
    </message>
    <message>
        <source>手动输入</source>
        <translation>Entered by the technician</translation>
    </message>
    <message>
        <source>传感器 %1 的读数</source>
        <translation>Readings of sensor %1</translation>
    </message>
    <message>
        <source>温湿度箱均匀性</source>
        <translation>Chamber uniformity</translation>
    </message>
    <message>
        <source>5  参考仪器与溯源</source>
        <translation>5  Reference instrument and traceability</translation>
    </message>
    <message>
        <source>序列号</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>校准证书编号</source>
        <translation>Certificate no.</translation>
    </message>
    <message>
        <source>校准有效期至</source>
        <translation>Calibration valid until</translation>
    </message>
    <message>
        <source>扩展不确定度 (k = 2)</source>
        <translation>Expanded uncertainty (k = 2)</translation>
    </message>
    <message>
        <source>本次校准的结果通过上述参考仪器及其校准证书溯源至国家或国际计量标准；校准时参考仪器在其有效期内。</source>
        <translation>The results are traceable to national or international measurement standards through the reference instrument above and its certificate; the reference was within its calibration period when used.</translation>
    </message>
    <message>
        <source>6  校准结果</source>
        <translation>6  Results</translation>
    </message>
    <message>
        <source>校准前</source>
        <translation>As found</translation>
    </message>
    <message>
        <source>校准后</source>
        <translation>As left</translation>
    </message>
    <message>
        <source>量</source>
        <translation>Quantity</translation>
    </message>
    <message>
        <source>参考值</source>
        <translation>Reference</translation>
    </message>
    <message>
        <source>误差</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>容差 ±</source>
        <translation>Tol. ±</translation>
    </message>
    <message>
        <source>结论</source>
        <translation>Verdict</translation>
    </message>
    <message>
        <source>误差 = 读数 − 参考值。U：扩展不确定度，包含因子 k = 2（约 95 % 置信概率），由下表各分量（标准不确定度）按方和根合成后乘以 2。</source>
        <translation>Error = reading − reference. U: expanded uncertainty with coverage factor k = 2 (about 95 % coverage), twice the root-sum-square of the standard uncertainties below.</translation>
    </message>
    <message>
        <source>不确定度分量</source>
        <translation>Uncertainty budget</translation>
    </message>
    <message>
        <source>阶段</source>
        <translation>Stage</translation>
    </message>
    <message>
        <source>参考仪器</source>
        <translation>Reference</translation>
    </message>
    <message>
        <source>分辨力</source>
        <translation>Resolution</translation>
    </message>
    <message>
        <source>稳定性</source>
        <translation>Stability</translation>
    </message>
    <message>
        <source>均匀性</source>
        <translation>Uniformity</translation>
    </message>
    <message>
        <source>U (k = 2)</source>
        <translation>U (k = 2)</translation>
    </message>
    <message>
        <source>参考仪器：其扩展不确定度的一半；分辨力：0.01 的矩形分布；稳定性：稳定窗口内读数极差的矩形分布；均匀性：温湿度箱均匀性的矩形分布。</source>
        <translation>Reference: half its expanded uncertainty; resolution: the 0.01 step, rectangular; stability: the spread over the stability window, rectangular; uniformity: the chamber&apos;s uniformity, rectangular.</translation>
    </message>
    <message>
        <source>写入的修正值</source>
        <translation>Offsets written</translation>
    </message>
    <message>
        <source>原修正值</source>
        <translation>Before</translation>
    </message>
    <message>
        <source>拟写入</source>
        <translation>Meant</translation>
    </message>
    <message>
        <source>读回</source>
        <translation>Read back</translation>
    </message>
    <message>
        <source>写入结果</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>判定</source>
        <translation>Decision</translation>
    </message>
    <message>
        <source>结论：%1</source>
        <translation>Verdict: %1</translation>
    </message>
    <message>
        <source>7  稳定过程</source>
        <translation>7  Settling</translation>
    </message>
    <message>
        <source>校准前窗口</source>
        <translation>As-found window</translation>
    </message>
    <message>
        <source>校准后窗口</source>
        <translation>As-left window</translation>
    </message>
    <message>
        <source>分钟（自本批次开始）</source>
        <translation>minutes since the batch began</translation>
    </message>
    <message>
        <source>无记录的读数</source>
        <translation>No readings recorded</translation>
    </message>
    <message>
        <source>8  签署</source>
        <translation>8  Signatures</translation>
    </message>
    <message>
        <source>校准人</source>
        <translation>Calibrated by</translation>
    </message>
    <message>
        <source>签名：__________________  日期：__________</source>
        <translation>Signature: ________________  Date: __________</translation>
    </message>
    <message>
        <source>批准人</source>
        <translation>Approved by</translation>
    </message>
    <message>
        <source>本证书的结果仅对所校准的物品有效。未经实验室书面批准，不得部分复制本证书。</source>
        <translation>The results relate only to the item calibrated. This certificate shall not be reproduced except in full without the written approval of the laboratory.</translation>
    </message>
    <message>
        <source>校准证书 %1</source>
        <translation>Calibration certificate %1</translation>
    </message>
    <message>
        <source>温度 (°C)</source>
        <translation>Temperature (°C)</translation>
    </message>
    <message>
        <source>湿度 (%RH)</source>
        <translation>Humidity (%RH)</translation>
    </message>
    <message>
        <source>读数</source>
        <translation>Reading</translation>
    </message>
</context>
<context>
    <name>ChamberLoadTable</name>
    <message>
        <source>校准（地址）</source>
        <translation>Calibrate (address)</translation>
    </message>
    <message>
        <source>标签</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>装载的传感器</source>
        <translation>Sensors of the load</translation>
    </message>
    <message>
        <source>探头上的标签，下次装载同一线路、同一地址时自动填入</source>
        <translation>The label on the probe; filled in again the next time this line and address are loaded</translation>
    </message>
</context>
<context>
    <name>ChamberPage</name>
    <message>
        <source>载入查找结果</source>
        <translation>Load Find results</translation>
    </message>
    <message>
        <source>开始全部观察</source>
        <translation>Watch all</translation>
    </message>
    <message>
        <source>停止观察</source>
        <translation>Stop watching</translation>
    </message>
    <message>
        <source>稳定后全部校准</source>
        <translation>Calibrate all when stable</translation>
    </message>
    <message>
        <source>立即全部校准</source>
        <translation>Calibrate all now</translation>
    </message>
    <message>
        <source>取消校准</source>
        <translation>Cancel calibration</translation>
    </message>
    <message>
        <source>单独校准所选传感器</source>
        <translation>Calibrate selected sensor alone</translation>
    </message>
    <message>
        <source> 秒</source>
        <translation> s</translation>
    </message>
    <message>
        <source>批量校准步骤</source>
        <translation>Chamber load steps</translation>
    </message>
    <message>
        <source>须单独校准的传感器</source>
        <translation>Sensors to calibrate alone</translation>
    </message>
    <message>
        <source>全部传感器的观察</source>
        <translation>Watch on all sensors</translation>
    </message>
    <message>
        <source>装载：勾选要校准的传感器并填写标签</source>
        <translation>Load: tick the sensors to calibrate and enter their tags</translation>
    </message>
    <message>
        <source>全部观察（稳定判据同第 2 步：窗口内极差不超过容差，趋势不超过容差的一半）</source>
        <translation>Watch all (stable as in step 2: spread within the tolerance and trend within half of it over the window)</translation>
    </message>
    <message>
        <source>间隔</source>
        <translation>Interval</translation>
    </message>
    <message>
        <source>窗口</source>
        <translation>Window</translation>
    </message>
    <message>
        <source>温度容差</source>
        <translation>Temperature tolerance</translation>
    </message>
    <message>
        <source>湿度容差</source>
        <translation>Humidity tolerance</translation>
    </message>
    <message>
        <source>全部校准</source>
        <translation>Calibrate all</translation>
    </message>
    <message>
        <source>验收温度容差 ±</source>
        <translation>Acceptance temperature tolerance ±</translation>
    </message>
    <message>
        <source>验收湿度容差 ±</source>
        <translation>Acceptance humidity tolerance ±</translation>
    </message>
    <message>
        <source>步骤</source>
        <translation>Steps</translation>
    </message>
    <message>
        <source>须单独接在线上校准的传感器
（在第 3 步逐个校准）</source>
        <translation>Sensors that must be alone on the line
(calibrate each in step 3)</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Results</translation>
    </message>
    <message>
        <source>已就绪：全部传感器稳定后开始校准。</source>
        <translation>Armed: the calibration begins once every sensor is stable.</translation>
    </message>
    <message>
        <source>已取消等待。</source>
        <translation>No longer waiting.</translation>
    </message>
    <message>
        <source>未开始：%1</source>
        <translation>Not started: %1</translation>
    </message>
    <message>
        <source>批次 %1：已从同一轮读数取得全部传感器的校准前读数，开始逐个写入修正值。</source>
        <translation>Batch %1: as-found values of every sensor taken from the same round; writing the offsets one sensor at a time.</translation>
    </message>
    <message>
        <source>%1：写入%2修正值 %3（发往地址 %4）</source>
        <translation>%1: writing %2 offset %3 (to address %4)</translation>
    </message>
    <message>
        <source>%1：%2修正值的写入已在线上，等它读回后再结束。</source>
        <translation>%1: the %2 offset write is on the line; ending once it is read back.</translation>
    </message>
    <message>
        <source>%1：%2 %3</source>
        <translation>%1: %2 %3</translation>
    </message>
    <message>
        <source>%1：%2%3</source>
        <translation>%1: %2%3</translation>
    </message>
    <message>
        <source>修正值已全部写入：等待全部传感器重新稳定，然后一起判定。</source>
        <translation>All offsets written: waiting for every sensor to settle again, then judging them together.</translation>
    </message>
    <message>
        <source>地址 %1</source>
        <translation>address %1</translation>
    </message>
    <message>
        <source>正在观察这批传感器：先停止观察再重新装载。</source>
        <translation>This load is being watched: stop watching before loading again.</translation>
    </message>
    <message>
        <source>还没有找到传感器：请先在第 1 步查找传感器。</source>
        <translation>No sensors found yet: find the sensors in step 1 first.</translation>
    </message>
    <message>
        <source>线路 %1，%2 波特：%3 个传感器</source>
        <translation>Line %1, %2 baud: %3 sensors</translation>
    </message>
    <message>
        <source>（查找还在别的线路或波特率上见到传感器：一批只能在一条线路、一种波特率上）</source>
        <translation> (Find also saw sensors on another line or rate: a load is one line at one rate)</translation>
    </message>
    <message>
        <source>。标签不会被记住，校准照常进行。</source>
        <translation>. Tags are not remembered; calibration goes on as usual.</translation>
    </message>
    <message>
        <source>请先载入查找结果，并至少勾选一个传感器。</source>
        <translation>Load the Find results first and tick at least one sensor.</translation>
    </message>
    <message>
        <source>串口 %1 不存在：请检查适配器是否接好，或选择其他串口。</source>
        <translation>Port %1 does not exist: check that the adapter is plugged in, or choose another port.</translation>
    </message>
    <message>
        <source>无法开始观察：地址须在 1 到 247 之间、互不相同，最多 %1 个。</source>
        <translation>Cannot start watching: the addresses must be 1 to 247, all different, at most %1.</translation>
    </message>
    <message>
        <source>开始观察 %1 个传感器（%2，%3 波特）。</source>
        <translation>Watching %1 sensors (%2, %3 baud).</translation>
    </message>
    <message>
        <source>一轮 %1 ms（线路下限 %2 ms），%3 / %4 个应答</source>
        <translation>Round %1 ms (line floor %2 ms), %3 / %4 answered</translation>
    </message>
    <message>
        <source>；一轮超过了间隔</source>
        <translation>; the round took longer than the interval</translation>
    </message>
    <message>
        <source>等待全部传感器稳定：至少还需 %1。</source>
        <translation>Waiting for every sensor to be stable: at least %1 more.</translation>
    </message>
    <message>
        <source>观察已停止：%1。</source>
        <translation>Watching stopped: %1.</translation>
    </message>
    <message>
        <source>%1。
已记录的都已保存。请接好适配器后重新开始观察。</source>
        <translation>%1.
Everything recorded has been kept. Plug the adapter in and start watching again.</translation>
    </message>
    <message>
        <source>参考读数“%1”不是数字。</source>
        <translation>The reference reading “%1” is not a number.</translation>
    </message>
    <message>
        <source>室内条件取自的传感器（地址 %1）还没有读数。</source>
        <translation>The sensor the room conditions are read from (address %1) has no reading yet.</translation>
    </message>
    <message>
        <source>等待全部传感器稳定后开始校准。</source>
        <translation>Waiting for every sensor to be stable before calibrating.</translation>
    </message>
    <message>
        <source>批次 %1 正在校准。</source>
        <translation>Batch %1 is being calibrated.</translation>
    </message>
    <message>
        <source>。校准照常进行，证书仍会写入记录文件夹。</source>
        <translation>. Calibration goes on; the certificates are still written to the record folder.</translation>
    </message>
    <message>
        <source>批次 %1 已判定：%2 / %3 个传感器合格。</source>
        <translation>Batch %1 judged: %2 of %3 sensors pass.</translation>
    </message>
    <message>
        <source>批次 %1 提前结束，部分修正值已写入。</source>
        <translation>Batch %1 ended early; some offsets were written.</translation>
    </message>
    <message>
        <source>批次 %1 已取消。</source>
        <translation>Batch %1 cancelled.</translation>
    </message>
    <message>
        <source>批次 %1 未能写入修正值。</source>
        <translation>Batch %1 could not write its offsets.</translation>
    </message>
    <message>
        <source>%1（地址 %2）</source>
        <translation>%1 (address %2)</translation>
    </message>
    <message>
        <source>证书和汇总已写入 %1（%2 个文件）。</source>
        <translation>Certificates and summary written to %1 (%2 files).</translation>
    </message>
    <message>
        <source>无法写入：%1</source>
        <translation>Could not write: %1</translation>
    </message>
    <message>
        <source>批量校准的记录文件有的无法写入：
%1</source>
        <translation>Some of the chamber load’s record files could not be written:
%1</translation>
    </message>
</context>
<context>
    <name>ChamberPlot</name>
    <message>
        <source>所选传感器的曲线</source>
        <translation>Curves of the picked sensors</translation>
    </message>
    <message>
        <source>温度 °C</source>
        <translation>Temperature °C</translation>
    </message>
    <message>
        <source>湿度 %RH</source>
        <translation>Humidity %RH</translation>
    </message>
</context>
<context>
    <name>ChamberRecords</name>
    <message>
        <source>无法使用校准历史数据库 %1：%2</source>
        <translation>Cannot use the calibration history %1: %2</translation>
    </message>
    <message>
        <source>无法把批量校准写入历史数据库 %1：%2</source>
        <translation>Cannot write the chamber load to the calibration history %1: %2</translation>
    </message>
    <message>
        <source>无法建立文件夹 %1。</source>
        <translation>Cannot make the folder %1.</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>批量校准汇总 %1</source>
        <translation>Chamber load summary %1</translation>
    </message>
</context>
<context>
    <name>ChamberReferenceForm</name>
    <message>
        <source>（新的参考仪器）</source>
        <translation>(new reference instrument)</translation>
    </message>
    <message>
        <source>不校准温度时留空</source>
        <translation>empty: temperature not calibrated</translation>
    </message>
    <message>
        <source>不校准湿度时留空</source>
        <translation>empty: humidity not calibrated</translation>
    </message>
    <message>
        <source>手动输入</source>
        <translation>entered</translation>
    </message>
    <message>
        <source>参考仪器</source>
        <translation>Reference instrument</translation>
    </message>
    <message>
        <source>已记住的</source>
        <translation>Remembered</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>编号</source>
        <translation>Serial</translation>
    </message>
    <message>
        <source>证书编号</source>
        <translation>Certificate no.</translation>
    </message>
    <message>
        <source>校准到期日</source>
        <translation>Calibration due</translation>
    </message>
    <message>
        <source>温度扩展不确定度 (k=2)</source>
        <translation>Temperature U (k=2)</translation>
    </message>
    <message>
        <source>湿度扩展不确定度 (k=2)</source>
        <translation>Humidity U (k=2)</translation>
    </message>
    <message>
        <source>箱内参考温度</source>
        <translation>Reference temperature in chamber</translation>
    </message>
    <message>
        <source>箱内参考湿度</source>
        <translation>Reference humidity in chamber</translation>
    </message>
    <message>
        <source>环境与判定</source>
        <translation>Conditions and decision</translation>
    </message>
    <message>
        <source>室内条件取自</source>
        <translation>Room conditions from</translation>
    </message>
    <message>
        <source>室温</source>
        <translation>Room temperature</translation>
    </message>
    <message>
        <source>室内湿度</source>
        <translation>Room humidity</translation>
    </message>
    <message>
        <source>箱内均匀度 ±温度</source>
        <translation>Chamber uniformity ± temperature</translation>
    </message>
    <message>
        <source>箱内均匀度 ±湿度</source>
        <translation>Chamber uniformity ± humidity</translation>
    </message>
    <message>
        <source>判定规则</source>
        <translation>Decision rule</translation>
    </message>
    <message>
        <source>地址 %1 的传感器</source>
        <translation>sensor at address %1</translation>
    </message>
    <message>
        <source>传感器 %1（地址 %2）</source>
        <translation>sensor %1 (address %2)</translation>
    </message>
</context>
<context>
    <name>ChamberResults</name>
    <message>
        <source>标签</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>量</source>
        <translation>Quantity</translation>
    </message>
    <message>
        <source>参考值</source>
        <translation>Reference</translation>
    </message>
    <message>
        <source>校准前</source>
        <translation>As found</translation>
    </message>
    <message>
        <source>修正值 原 → 写入</source>
        <translation>Offset before → written</translation>
    </message>
    <message>
        <source>写入结果</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>校准后</source>
        <translation>As left</translation>
    </message>
    <message>
        <source>U (k=2)</source>
        <translation>U (k=2)</translation>
    </message>
    <message>
        <source>判定</source>
        <translation>Verdict</translation>
    </message>
    <message>
        <source>批量校准结果</source>
        <translation>Chamber load results</translation>
    </message>
</context>
<context>
    <name>ChamberText</name>
    <message>
        <source>地址 %1 的传感器</source>
        <translation>The sensor at address %1</translation>
    </message>
    <message>
        <source>传感器 %1（地址 %2）</source>
        <translation>Sensor %1 (address %2)</translation>
    </message>
    <message>
        <source>一次批量校准正在进行：请等它结束或先取消。</source>
        <translation>A chamber load is being calibrated: wait for it to end or cancel it first.</translation>
    </message>
    <message>
        <source>请填写参考仪器在箱内的读数（温度、湿度或两者）。</source>
        <translation>Enter what the reference reads in the chamber (temperature, humidity or both).</translation>
    </message>
    <message>
        <source>参考仪器不能使用。</source>
        <translation>The reference instrument cannot be used.</translation>
    </message>
    <message>
        <source>装载中没有正在应答的传感器：请先勾选传感器并开始全部观察。</source>
        <translation>No sensor of the load is answering: tick the sensors and start watching all first.</translation>
    </message>
    <message>
        <source>%1 还没有读数：请等它应答后再校准。</source>
        <translation>%1 has no reading yet: wait until it answers, then calibrate.</translation>
    </message>
    <message>
        <source>%1 在稳定窗口内没有%2读数：请等窗口填满后再校准。</source>
        <translation>%1 has no %2 readings in the stability window: wait until the window is filled, then calibrate.</translation>
    </message>
    <message>
        <source>%1 的%2修正值将是 %3，超出 -10 到 10 的范围：请检查参考读数和传感器。</source>
        <translation>The %2 offset of %1 would be %3, outside -10 to 10: check the reference reading and the sensor.</translation>
    </message>
    <message>
        <source>%1 的%2修正值无法计算：请检查参考读数。</source>
        <translation>The %2 offset of %1 cannot be worked out: check the reference reading.</translation>
    </message>
    <message>
        <source>参考仪器没有名称：证书上必须写明用的是哪台仪器。</source>
        <translation>The reference instrument has no name: the certificate must say which instrument was used.</translation>
    </message>
    <message>
        <source>参考仪器没有校准证书编号：没有它，结果无法溯源。</source>
        <translation>The reference instrument has no calibration certificate number: without it the results are not traceable.</translation>
    </message>
    <message>
        <source>参考仪器没有有效的校准到期日。</source>
        <translation>The reference instrument has no valid calibration due date.</translation>
    </message>
    <message>
        <source>参考仪器的校准已于 %1 到期：请先送检参考仪器，或换一台在有效期内的。</source>
        <translation>The reference instrument’s calibration ran out on %1: have it calibrated first, or use one whose calibration is valid.</translation>
    </message>
    <message>
        <source>参考仪器没有%1的扩展不确定度（须大于 0）。</source>
        <translation>The reference instrument has no expanded uncertainty for %1 (it must be above 0).</translation>
    </message>
    <message>
        <source>已校准</source>
        <translation>calibrated</translation>
    </message>
    <message>
        <source>须单独接在线上校准</source>
        <translation>must be alone on the line</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>no reply</translation>
    </message>
    <message>
        <source>未校准</source>
        <translation>not calibrated</translation>
    </message>
    <message>
        <source>保护带判定（误差加不确定度不超过容差）</source>
        <translation>guard-banded (error plus uncertainty within the tolerance)</translation>
    </message>
    <message>
        <source>简单接受（误差不超过容差）</source>
        <translation>simple acceptance (error within the tolerance)</translation>
    </message>
</context>
<context>
    <name>ChamberWatchModel</name>
    <message>
        <source>无应答</source>
        <translation>no reply</translation>
    </message>
    <message>
        <source>稳定</source>
        <translation>stable</translation>
    </message>
    <message>
        <source>至少还需 %1，预计 %2</source>
        <translation>at least %1, expected %2</translation>
    </message>
    <message>
        <source>至少还需 %1</source>
        <translation>at least %1</translation>
    </message>
    <message>
        <source>勾选的传感器显示在图中</source>
        <translation>Ticked sensors are shown in the plot</translation>
    </message>
    <message>
        <source>至少：读数从现在起不再变化时；预计：按稳定过程的拟合</source>
        <translation>At least: if the readings hold still from now on; expected: by the fit of the settling</translation>
    </message>
    <message>
        <source>标签</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>温度 °C</source>
        <translation>Temperature °C</translation>
    </message>
    <message>
        <source>温度极差</source>
        <translation>Temp. spread</translation>
    </message>
    <message>
        <source>温度趋势</source>
        <translation>Temp. trend</translation>
    </message>
    <message>
        <source>湿度 %RH</source>
        <translation>Humidity %RH</translation>
    </message>
    <message>
        <source>湿度极差</source>
        <translation>Hum. spread</translation>
    </message>
    <message>
        <source>湿度趋势</source>
        <translation>Hum. trend</translation>
    </message>
    <message>
        <source>预计稳定值 °C / %RH</source>
        <translation>Predicted settled °C / %RH</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
</context>
<context>
    <name>FindPage</name>
    <message>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>地址查询</source>
        <translation>address query</translation>
    </message>
    <message>
        <source>扫描</source>
        <translation>sweep</translation>
    </message>
    <message>
        <source>刷新串口</source>
        <translation>Refresh ports</translation>
    </message>
    <message>
        <source>开始查找</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>要查找的串口</source>
        <translation>Ports to search</translation>
    </message>
    <message>
        <source>串口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>找到方式</source>
        <translation>Found by</translation>
    </message>
    <message>
        <source>找到的传感器（选中一行即用于观察和校准）：</source>
        <translation>Sensors found (choose a row to watch and calibrate it):</translation>
    </message>
    <message>
        <source>%1：没有干净的地址查询应答，开始逐个扫描地址。</source>
        <translation>%1: no clean reply to the address query; sweeping the addresses one by one.</translation>
    </message>
    <message>
        <source>没有找到串口：请接上 USB 转 RS-485 适配器后点“刷新串口”。</source>
        <translation>No ports: connect the USB/RS-485 adapter and click &quot;Refresh ports&quot;.</translation>
    </message>
    <message>
        <source>请至少勾选一个串口。</source>
        <translation>Tick at least one port.</translation>
    </message>
    <message>
        <source>已用 %1</source>
        <translation>%1 elapsed</translation>
    </message>
    <message>
        <source>已用 %1，约剩 %2</source>
        <translation>%1 elapsed, about %2 left</translation>
    </message>
    <message>
        <source>%1 上有 %2 个传感器。写入修正值发往地址 250，会同时写进它们全部：校准前请只接要校准的那一个。</source>
        <translation>%1 has %2 sensors. An offset write goes to address 250 and reaches all of them at once: before calibrating, connect only the one to calibrate.</translation>
    </message>
    <message>
        <source>查找已取消。</source>
        <translation>Find cancelled.</translation>
    </message>
    <message>
        <source>没有找到传感器：请检查接线、供电和 A/B 线序。</source>
        <translation>No sensor found: check the wiring, the power and the order of the A/B lines.</translation>
    </message>
    <message numerus="yes">
        <source>找到 %n 个传感器。</source>
        <translation>
            <numerusform>Found %n sensor.</numerusform>
            <numerusform>Found %n sensors.</numerusform>
        </translation>
    </message>
    <message>
        <source>查找进度</source>
        <translation>Search progress</translation>
    </message>
    <message>
        <source>找到的传感器</source>
        <translation>Sensors found</translation>
    </message>
    <message>
        <source>地址查询（异常应答 %1）</source>
        <translation>address query (exception reply %1)</translation>
    </message>
    <message>
        <source>扫描（异常应答 %1）</source>
        <translation>sweep (exception reply %1)</translation>
    </message>
    <message>
        <source>、</source>
        <comment>between the rates of a list</comment>
        <translation>, </translation>
    </message>
    <message>
        <source>勾选要查找的串口。每个串口依次用 %1 发送地址查询；应答混乱的波特率（几个传感器同时或先后应答）逐个扫描地址 1 到 247，都没有干净的应答时每个波特率都扫描。</source>
        <translation>Tick the ports to search. On each port the address query goes out at %1; a rate whose replies are garbled (several sensors answering at once or one after the other) is swept address by address from 1 to 247, and where no rate gets a clean reply, every rate is.</translation>
    </message>
    <message>
        <source>%1：%2 波特的地址查询应答混乱（可能有几个传感器），在这些波特率逐个扫描地址。</source>
        <translation>%1: garbled replies to the address query at %2 baud (perhaps several sensors); sweeping the addresses at these rates.</translation>
    </message>
</context>
<context>
    <name>HexLog</name>
    <message>
        <source>收发报文</source>
        <translation>Frames sent and received</translation>
    </message>
</context>
<context>
    <name>HistoryPage</name>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>导出 CSV…</source>
        <translation>Export CSV…</translation>
    </message>
    <message>
        <source>标签的一部分</source>
        <translation>part of a tag</translation>
    </message>
    <message>
        <source>校准过的传感器</source>
        <translation>Calibrated sensors</translation>
    </message>
    <message>
        <source>所选传感器的校准</source>
        <translation>Calibrations of the sensor picked</translation>
    </message>
    <message>
        <source>标签</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>串口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>校准次数</source>
        <translation>Runs</translation>
    </message>
    <message>
        <source>上次合格</source>
        <translation>Last passed</translation>
    </message>
    <message>
        <source>下次到期</source>
        <translation>Next due</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>日期</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>批号</source>
        <translation>Batch</translation>
    </message>
    <message>
        <source>量</source>
        <translation>Quantity</translation>
    </message>
    <message>
        <source>参考值</source>
        <translation>Reference</translation>
    </message>
    <message>
        <source>校准前</source>
        <translation>As found</translation>
    </message>
    <message>
        <source>校准后</source>
        <translation>As left</translation>
    </message>
    <message>
        <source>每年漂移</source>
        <translation>Drift per year</translation>
    </message>
    <message>
        <source>结论</source>
        <translation>Verdict</translation>
    </message>
    <message>
        <source>按标签筛选</source>
        <translation>Filter by tag</translation>
    </message>
    <message>
        <source>所选传感器的每次校准（最近的在前）：</source>
        <translation>Each calibration of the sensor picked (latest first):</translation>
    </message>
    <message>
        <source>实验室与证书</source>
        <translation>Lab and certificates</translation>
    </message>
    <message>
        <source> 个月</source>
        <translation> months</translation>
    </message>
    <message>
        <source>可不填</source>
        <translation>optional</translation>
    </message>
    <message>
        <source>实验室名称</source>
        <translation>Lab name</translation>
    </message>
    <message>
        <source>实验室地址</source>
        <translation>Lab address</translation>
    </message>
    <message>
        <source>客户</source>
        <translation>Customer</translation>
    </message>
    <message>
        <source>校准人</source>
        <translation>Calibrated by</translation>
    </message>
    <message>
        <source>批准人</source>
        <translation>Approved by</translation>
    </message>
    <message>
        <source>校准周期</source>
        <translation>Calibration interval</translation>
    </message>
    <message>
        <source>证书上写这些信息；下次到期日按校准周期从上次合格的校准算起。输入即保存。</source>
        <translation>Certificates carry these details; the next due date is the last pass plus the calibration interval. Saved as you type.</translation>
    </message>
    <message>
        <source>校准历史里还没有记录（%1）。</source>
        <translation>No calibrations in the history yet (%1).</translation>
    </message>
    <message>
        <source>无法打开校准历史 %1：%2</source>
        <translation>Cannot open the calibration history %1: %2</translation>
    </message>
    <message>
        <source>无法读取校准历史 %1：%2</source>
        <translation>Cannot read the calibration history %1: %2</translation>
    </message>
    <message>
        <source>%1 个传感器，其中 %2 个已过期（%3）。</source>
        <translation>%1 sensors, %2 of them overdue (%3).</translation>
    </message>
    <message>
        <source>从未合格</source>
        <translation>Never passed</translation>
    </message>
    <message>
        <source>已过期</source>
        <translation>Overdue</translation>
    </message>
    <message>
        <source>有效</source>
        <translation>In time</translation>
    </message>
    <message>
        <source>无</source>
        <translation>none</translation>
    </message>
    <message>
        <source>（无标签）</source>
        <translation>(no tag)</translation>
    </message>
    <message>
        <source>—</source>
        <translation>—</translation>
    </message>
    <message>
        <source>单独校准</source>
        <translation>Alone</translation>
    </message>
    <message>
        <source>未判定</source>
        <translation>Not judged</translation>
    </message>
    <message>
        <source>校准历史导出为</source>
        <translation>Export the calibration history as</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>文件 %1 已存在。要覆盖它吗？</source>
        <translation>The file %1 exists. Overwrite it?</translation>
    </message>
    <message>
        <source>无法导出校准历史 %1：%2</source>
        <translation>Cannot export the calibration history to %1: %2</translation>
    </message>
    <message>
        <source>已导出 %1 个传感器的校准历史到 %2。</source>
        <translation>Exported the calibration history of %1 sensors to %2.</translation>
    </message>
</context>
<context>
    <name>ProblemText</name>
    <message>
        <source>串口 %1 不存在</source>
        <translation>Port %1 does not exist</translation>
    </message>
    <message>
        <source>串口 %1 正被其他程序占用，或当前用户无权打开它</source>
        <translation>Port %1 is in use by another program, or this user may not open it</translation>
    </message>
    <message>
        <source>串口 %1 断开了：适配器被拔出或失去供电</source>
        <translation>Port %1 vanished: the adapter was unplugged or lost power</translation>
    </message>
    <message>
        <source>无法向串口 %1 发送（%2）</source>
        <translation>Cannot send on port %1 (%2)</translation>
    </message>
    <message>
        <source>串口 %1 不接受 %2 波特</source>
        <translation>Port %1 does not take %2 baud</translation>
    </message>
    <message>
        <source>无法打开串口 %1（%2）</source>
        <translation>Cannot open port %1 (%2)</translation>
    </message>
    <message>
        <source>串口 %1 已关闭</source>
        <translation>Port %1 is closed</translation>
    </message>
    <message>
        <source>文件夹 %1 不存在</source>
        <translation>The folder %1 does not exist</translation>
    </message>
    <message>
        <source>没有写入 %1 的权限</source>
        <translation>No permission to write %1</translation>
    </message>
    <message>
        <source>无法写入 %1（%2）</source>
        <translation>Cannot write %1 (%2)</translation>
    </message>
</context>
<context>
    <name>RecordPage</name>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>选择文件并开始记录…</source>
        <translation>Choose a file and start logging…</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Stop logging</translation>
    </message>
    <message>
        <source>未在记录。</source>
        <translation>Not logging.</translation>
    </message>
    <message>
        <source>选择…</source>
        <translation>Choose…</translation>
    </message>
    <message>
        <source>还没有校准。</source>
        <translation>No calibration yet.</translation>
    </message>
    <message>
        <source>保存 PDF 报告…</source>
        <translation>Save PDF report…</translation>
    </message>
    <message>
        <source>读数记录（每次读数一行，CSV）</source>
        <translation>Reading log (one row per reading, CSV)</translation>
    </message>
    <message>
        <source>校准记录（每次校准追加一行，CSV）</source>
        <translation>Calibration record (one row added per calibration, CSV)</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>文件 %1 已存在。要覆盖它吗？</source>
        <translation>The file %1 exists. Overwrite it?</translation>
    </message>
    <message>
        <source>读数记录保存为</source>
        <translation>Save the reading log as</translation>
    </message>
    <message>
        <source>无法写入读数记录：%1</source>
        <translation>Cannot write the reading log: %1</translation>
    </message>
    <message>
        <source>正在记录到 %1</source>
        <translation>Logging to %1</translation>
    </message>
    <message>
        <source>记录已停止，共 %1 行。</source>
        <translation>Logging stopped after %1 rows.</translation>
    </message>
    <message>
        <source>写入失败，记录已停止：%1</source>
        <translation>Writing failed; logging stopped: %1</translation>
    </message>
    <message>
        <source>读数记录写入失败：%1
已写入的 %2 行仍在文件中。请另选文件重新开始记录。</source>
        <translation>Writing the reading log failed: %1
The %2 rows already written are in the file. Choose another file to log again.</translation>
    </message>
    <message>
        <source>校准记录保存到</source>
        <translation>Save calibration records to</translation>
    </message>
    <message>
        <source>校准记录未保存：%1</source>
        <translation>Calibration record not saved: %1</translation>
    </message>
    <message>
        <source>无法把校准记录写入 %1：%2
请点“选择…”换一个文件，记录会写到那里。</source>
        <translation>Cannot write the calibration record to %1: %2
Click &quot;Choose…&quot; for another file; the record will be written there.</translation>
    </message>
    <message>
        <source>上次校准（%1，%2）已追加到 %3。</source>
        <translation>The last calibration (%1, %2) was added to %3.</translation>
    </message>
    <message>
        <source>校准报告保存为</source>
        <translation>Save the calibration report as</translation>
    </message>
    <message>
        <source>PDF 文件 (*.pdf)</source>
        <translation>PDF files (*.pdf)</translation>
    </message>
    <message>
        <source>无法写入报告 %1：%2</source>
        <translation>Cannot write the report %1: %2</translation>
    </message>
    <message>
        <source>报告已保存：%1</source>
        <translation>Report saved: %1</translation>
    </message>
    <message>
        <source>文件 %1 已存在，没有覆盖它</source>
        <translation>The file %1 exists; it was not overwritten</translation>
    </message>
    <message>
        <source>校准记录文件</source>
        <translation>Calibration record file</translation>
    </message>
    <message>
        <source>选择校准记录文件…</source>
        <translation>Choose the calibration record file…</translation>
    </message>
</context>
<context>
    <name>RecordTexts</name>
    <message>
        <source>温度</source>
        <translation>temperature</translation>
    </message>
    <message>
        <source>湿度</source>
        <translation>humidity</translation>
    </message>
    <message>
        <source>合格</source>
        <translation>Pass</translation>
    </message>
    <message>
        <source>不合格</source>
        <translation>Fail</translation>
    </message>
    <message>
        <source>不合格：读数离参考值更远了</source>
        <translation>Fail: the reading moved away from the reference</translation>
    </message>
    <message>
        <source>未发出</source>
        <translation>not sent</translation>
    </message>
    <message>
        <source>已发出，未确认</source>
        <translation>sent, unconfirmed</translation>
    </message>
    <message>
        <source>已写入并读回一致</source>
        <translation>written and read back equal</translation>
    </message>
    <message>
        <source>读回与写入的不同</source>
        <translation>read back different</translation>
    </message>
    <message>
        <source>已写入，读回失败</source>
        <translation>written, read-back failed</translation>
    </message>
    <message>
        <source>部分完成</source>
        <translation>partial</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>failed</translation>
    </message>
    <message>
        <source>%1：修正值 %2 → %3，%4</source>
        <translation>%1: offset %2 → %3, %4</translation>
    </message>
    <message>
        <source>；传感器中现为 %1</source>
        <translation>; now %1 in the sensor</translation>
    </message>
    <message>
        <source>；传感器中现在的修正值未知</source>
        <translation>; the offset now in the sensor is unknown</translation>
    </message>
    <message>
        <source>校准被取消。</source>
        <translation>The calibration was cancelled.</translation>
    </message>
    <message>
        <source>写入后无法继续观察这个传感器。</source>
        <translation>The sensor could not be watched after the write.</translation>
    </message>
    <message>
        <source>%1修正值%2（%3）。</source>
        <translation>%1 offset %2 (%3).</translation>
    </message>
</context>
<context>
    <name>SensorBar</name>
    <message>
        <source>串口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>（无此串口）</source>
        <translation>(no such port)</translation>
    </message>
    <message>
        <source>每次等待应答的时间再加上这么多：用于比普通 USB 转 RS-485 适配器慢的线路，如网关或无线链路。</source>
        <translation>Added to every wait for a reply: for a line slower than a plain USB to RS-485 adapter, such as a gateway or a radio link.</translation>
    </message>
    <message>
        <source>额外等待</source>
        <translation>Extra wait</translation>
    </message>
</context>
<context>
    <name>TrendPlot</name>
    <message>
        <source>趋势图</source>
        <translation>Trend plot</translation>
    </message>
    <message>
        <source>温度 (°C)</source>
        <translation>Temperature (°C)</translation>
    </message>
    <message>
        <source>湿度 (%RH)</source>
        <translation>Humidity (%RH)</translation>
    </message>
    <message>
        <source>尚无读数</source>
        <translation>No readings yet</translation>
    </message>
</context>
<context>
    <name>WatchPage</name>
    <message>
        <source>开始观察</source>
        <translation>Start watching</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>最近 1 分钟</source>
        <translation>Last minute</translation>
    </message>
    <message>
        <source>最近 10 分钟</source>
        <translation>Last 10 minutes</translation>
    </message>
    <message>
        <source>最近 60 分钟</source>
        <translation>Last 60 minutes</translation>
    </message>
    <message>
        <source> 秒</source>
        <translation> s</translation>
    </message>
    <message>
        <source>平均</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>最小 – 最大</source>
        <translation>Min – max</translation>
    </message>
    <message>
        <source>标准差</source>
        <translation>Std. deviation</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>温度</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>湿度</source>
        <translation>Humidity</translation>
    </message>
    <message>
        <source>间隔</source>
        <translation>Interval</translation>
    </message>
    <message>
        <source>显示</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>窗口</source>
        <translation>Window</translation>
    </message>
    <message>
        <source>串口 %1 不存在：请检查适配器是否接好，或选择其他串口。</source>
        <translation>Port %1 does not exist: check that the adapter is plugged in, or choose another port.</translation>
    </message>
    <message>
        <source>正在观察 %1，%2 波特，地址 %3。</source>
        <translation>Watching %1, %2 baud, address %3.</translation>
    </message>
    <message>
        <source>观察已停止。</source>
        <translation>Watching stopped.</translation>
    </message>
    <message>
        <source>修正值：温度 %1，湿度 %2</source>
        <translation>Offsets: temperature %1, humidity %2</translation>
    </message>
    <message>
        <source>传感器又有应答了。</source>
        <translation>The sensor answers again.</translation>
    </message>
    <message>
        <source>收到的字节不成帧（%1）：可能有别的设备同时应答、波特率不对或线路受干扰。</source>
        <translation>The bytes received make no reply (%1): another device may be answering at the same time, the baud rate may be wrong, or the line has interference.</translation>
    </message>
    <message>
        <source>传感器回了异常应答（%1）：这个地址上可能不是 KV4627S。</source>
        <translation>The sensor answered with an exception (%1): the device at this address may not be a KV4627S.</translation>
    </message>
    <message>
        <source>传感器没有应答（连续 %1 次）：请检查接线、供电、地址和波特率。</source>
        <translation>The sensor does not answer (%1 times in a row): check the wiring, the power, the address and the baud rate.</translation>
    </message>
    <message>
        <source>稳定</source>
        <translation>Stable</translation>
    </message>
    <message>
        <source>还需 %1</source>
        <translation>%1 to go</translation>
    </message>
    <message>
        <source>未稳定 还需 %1</source>
        <translation>Not stable, %1 to go</translation>
    </message>
    <message>
        <source>漏答 %1 / 共 %2 次</source>
        <translation>Missed %1 of %2</translation>
    </message>
    <message>
        <source>%1。
如果另一个程序（例如温湿度传感器工具软件）正在使用它，请先关闭那个程序。</source>
        <translation>%1.
If another program (such as the sensor tool) is using it, close that program first.</translation>
    </message>
    <message>
        <source>观察已停止：%1。</source>
        <translation>Watching stopped: %1.</translation>
    </message>
    <message>
        <source>%1。
已记录的读数都已保存。请接好适配器后重新开始观察。</source>
        <translation>%1.
Every reading logged so far is saved. Reconnect the adapter and start watching again.</translation>
    </message>
    <message>
        <source>仍在变化，至少还需 %1</source>
        <translation>Still changing, at least %1 to go</translation>
    </message>
    <message>
        <source>极差</source>
        <translation>Spread</translation>
    </message>
    <message>
        <source>窗口内趋势</source>
        <translation>Trend over window</translation>
    </message>
    <message>
        <source>稳定窗口内的统计</source>
        <translation>Statistics over the stability window</translation>
    </message>
    <message>
        <source>稳定判据：窗口内极差（最大值与最小值之差）不超过容差，且趋势（拟合直线在窗口内的升降）不超过容差的一半</source>
        <translation>Stable: the spread (max − min) within the tolerance, the trend over the window within half of it</translation>
    </message>
    <message>
        <source>温度容差</source>
        <translation>Temperature tolerance</translation>
    </message>
    <message>
        <source>湿度容差</source>
        <translation>Humidity tolerance</translation>
    </message>
    <message>
        <source>未稳定 至少还需 %1</source>
        <translation>Not stable, at least %1 to go</translation>
    </message>
</context>
</TS>
